// The ETC rule: one place that turns a configuration file name into a path.
#include "platform/etc_path.h"

#include "platform/ascii.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

namespace ntk {

namespace {

constexpr const char* kSuiteDir = "/etc/ntkit";

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// One component: exact, else a case-blind directory scan, else as given.
std::string join_component(const std::string& dir, std::string_view part) {
    std::string exact = dir;
    if (exact.empty() || exact.back() != '/') exact += '/';
    exact += part;
    if (exists(exact)) return exact;
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return exact;
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (ascii_iequal(e->d_name, part)) {
            found = exact.substr(0, exact.size() - part.size()) + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found.empty() ? exact : found;
}

// Files with a Linux system counterpart of the same grammar.
struct SystemFile {
    const char* name;
    const char* path;
};
constexpr std::array<SystemFile, 6> kSystemFiles{{
    {"hosts", "/etc/hosts"},
    {"networks", "/etc/networks"},
    {"protocol", "/etc/protocols"},
    {"protocols", "/etc/protocols"},
    {"services", "/etc/services"},
    {"resolv", "/etc/resolv.conf"},
}};

// The double-byte conversion configuration has no default location.
bool has_no_default(std::string_view name) {
    std::string_view first = name.substr(0, name.find('/'));
    return ascii_iequal(name, "DBCSCONV.INI") || (first.size() < name.size() && ascii_iequal(first, "DBCSCONV"));
}

}  // namespace

std::string path_nocase(const std::string& dir, std::string_view name) {
    std::string path = dir;
    while (!name.empty()) {
        size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (!part.empty()) path = join_component(path, part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return path;
}

std::string etc_path(std::string_view name) {
    if (const char* etc = ::secure_getenv("ETC")) return path_nocase(etc, name);
    for (const SystemFile& f : kSystemFiles)
        if (name == f.name) return f.path;
    if (name == "netrc") {
        const char* home = ::secure_getenv("HOME");
        if (!home || !*home) return {};
        std::string p = home;
        if (p.back() != '/') p += '/';
        return p + ".netrc";
    }
    if (has_no_default(name)) return {};
    return path_nocase(kSuiteDir, name);
}

std::string etc_dir() {
    const char* etc = ::secure_getenv("ETC");
    if (!etc) return kSuiteDir;
    return *etc ? std::string(etc) : std::string("/");  // an empty ETC is the root
}

}  // namespace ntk
