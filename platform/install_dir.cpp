/*
 * Finds the configuration, data and module directories by starting from the binary that holds this
 * code. Each public function passes locate() two relative paths and an absolute fallback; locate()
 * asks this_object() where the binary is and which relative path applies. Each result is computed
 * on the first call and kept for the life of the process.
 */
#include "platform/install_dir.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

// Set by the build from the install directories.
#ifndef NTKIT_SUITE_DIR
#define NTKIT_SUITE_DIR "/etc/ntkit"
#endif
#ifndef NTKIT_MODULE_DIR
#define NTKIT_MODULE_DIR "/usr/local/lib/ntkit/modules"
#endif
#ifndef NTKIT_BIN_TO_SUITE
#define NTKIT_BIN_TO_SUITE "../etc/ntkit"
#endif
#ifndef NTKIT_LIB_TO_SUITE
#define NTKIT_LIB_TO_SUITE "../etc/ntkit"
#endif
#ifndef NTKIT_BIN_TO_MODULES
#define NTKIT_BIN_TO_MODULES "../lib/ntkit/modules"
#endif
#ifndef NTKIT_LIB_TO_MODULES
// No "../" here: the modules sit below the library's own directory, while a program has to climb
// out of its own first.
#define NTKIT_LIB_TO_MODULES "ntkit/modules"
#endif

#ifndef NTKIT_DATA_DIR
#define NTKIT_DATA_DIR "/usr/local/share/ntkit"
#endif
#ifndef NTKIT_BIN_TO_DATA
#define NTKIT_BIN_TO_DATA "../share/ntkit"
#endif
#ifndef NTKIT_LIB_TO_DATA
#define NTKIT_LIB_TO_DATA "../share/ntkit"
#endif

namespace ntk {

namespace {

// Exists only for its address, which dladdr maps back to the containing object.
void anchor() {}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The real path of the ELF file holding this code (the program when the
// platform is linked in statically), and whether it is a shared object.
bool this_object(std::string& path, bool& shared) {
    Dl_info info{};
    std::array<char, PATH_MAX> buf{};
    const char* name = nullptr;
    if (::dladdr(reinterpret_cast<void*>(&anchor), &info) != 0 && info.dli_fname && *info.dli_fname)
        name = info.dli_fname;
    if (name && ::realpath(name, buf.data())) {
        path = buf.data();
    } else {
        // readlink adds no terminating zero, so the length n bounds the copy below.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        if (n <= 0) return false;
        path.assign(buf.data(), static_cast<size_t>(n));
    }
    std::string base = path.substr(path.rfind('/') + 1);
    // Matches anywhere in the file name, so a versioned name such as libx.so.2 counts as shared.
    shared = base.find(".so") != std::string::npos;
    return true;
}

std::string locate(const char* from_bin, const char* from_lib, const char* fallback) {
    std::string self;
    bool shared = false;
    if (this_object(self, shared)) {
        std::string dir = self.substr(0, self.rfind('/'));
        std::string candidate = dir + "/" + (shared ? from_lib : from_bin);
        std::array<char, PATH_MAX> buf{};
        // With the default paths, /opt/x/bin/tool gives /opt/x/bin/../etc/ntkit, returned as
        // /opt/x/etc/ntkit if that directory exists.
        if (is_dir(candidate) && ::realpath(candidate.c_str(), buf.data())) return buf.data();
    }
    // Returned without checking that it exists, so callers may get a missing directory.
    return fallback;
}

}  // namespace

const std::string& installed_suite_dir() {
    static const std::string dir = locate(NTKIT_BIN_TO_SUITE, NTKIT_LIB_TO_SUITE, NTKIT_SUITE_DIR);
    return dir;
}

const std::string& installed_data_dir() {
    static const std::string dir = locate(NTKIT_BIN_TO_DATA, NTKIT_LIB_TO_DATA, NTKIT_DATA_DIR);
    return dir;
}

const std::string& installed_module_dir() {
    static const std::string dir = locate(NTKIT_BIN_TO_MODULES, NTKIT_LIB_TO_MODULES, NTKIT_MODULE_DIR);
    return dir;
}

}  // namespace ntk
