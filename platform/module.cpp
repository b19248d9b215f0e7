// Module loader: shared objects found by name, data resources by symbol.
#include "platform/module.h"

#include "platform/etc_path.h"
#include "platform/install_dir.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace ntk {

Module& Module::operator=(Module&& o) noexcept {
    if (this != &o) {
        if (handle_) ::dlclose(handle_);
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Module::~Module() {
    if (handle_) ::dlclose(handle_);
}

void* Module::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

namespace {

bool is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void* open_path(const std::string& path) {
    if (!is_file(path)) return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// name.so in dir, matched without regard to case like the old host's
// file names; then the name as it stands.
void* open_in(const std::string& dir, std::string_view name) {
    std::string file(name);
    if (void* h = open_path(path_nocase(dir, file + ".so"))) return h;
    return open_path(path_nocase(dir, file));
}

}  // namespace

Module module_load(std::string_view name) {
    if (name.empty()) return Module();
    // A bare name is searched in the module directories only, never in the
    // current directory or the library path, so a stray file cannot
    // supply code.
    bool is_path = name.find('/') != std::string_view::npos;
    if (!is_path) {
        if (const char* dir = ::secure_getenv("NTKIT_MODULES"); dir && *dir)
            if (void* h = open_in(dir, name)) return Module(h);
        if (void* h = open_in(installed_module_dir(), name)) return Module(h);
        return Module();
    }
    std::string path(name);
    if (void* h = open_path(path)) return Module(h);
    return Module(open_path(path + ".so"));
}

int module_read_resource(const Module& m, unsigned type, unsigned id, uint8_t* out, size_t size) {
    char data_name[48], size_name[56];
    std::snprintf(data_name, sizeof data_name, "ntk_resource_%u_%u", type, id);
    std::snprintf(size_name, sizeof size_name, "ntk_resource_%u_%u_size", type, id);
    auto* data = static_cast<const unsigned char*>(m.symbol(data_name));
    auto* length = static_cast<const unsigned int*>(m.symbol(size_name));
    if (!data || !length) return -1;
    size_t n = std::min<size_t>(*length, size);
    std::memcpy(out, data, n);
    return static_cast<int>(n);
}

}  // namespace ntk
