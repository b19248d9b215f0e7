// The ETC rule: one place that turns a configuration file name into a path.
#include "platform/etc_path.h"

#include "platform/ascii.h"
#include "platform/install_dir.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>

namespace ntk {

namespace {

bool exists(const std::string& path) {
    // lstat does not follow a final symbolic link, so a dangling link still counts as an exact
    // match.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// One component: exact, else a case-blind directory scan, else as given.
std::string join_component(const std::string& dir, std::string_view part) {
    std::string exact = dir;
    // An empty dir yields "/" here, so it stands for the root, as in the opendir call below.
    if (exact.empty() || exact.back() != '/') exact += '/';
    exact += part;
    if (exists(exact)) return exact;
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return exact;
    std::string found;
    while (dirent* e = ::readdir(d)) {
        // The first match in readdir order wins; that order is unsorted, so names differing only
        // in case have no fixed priority.
        if (ascii_iequal(e->d_name, part)) {
            // Keeps the directory prefix and takes the spelling on disk: for
            // "/etc/ntkit/ntkit.ini", 20 - 9 leaves the 11 characters "/etc/ntkit/".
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

}  // namespace

std::string path_nocase(const std::string& dir, std::string_view name) {
    std::string path = dir;
    while (!name.empty()) {
        size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        // Empty components are skipped, so "a//b" resolves like "a/b" and a leading slash does not
        // leave dir.
        if (!part.empty()) path = join_component(path, part);
        // Must precede remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return path;
}

std::string etc_path(std::string_view name) {
    // Only an unset ETC reaches the defaults below; an empty one selects the root.
    if (const char* etc = ::secure_getenv("ETC")) return path_nocase(etc, name);
    // This comparison is case-sensitive: "HOSTS" falls through to the case-blind lookup in the
    // suite directory.
    for (const SystemFile& f : kSystemFiles)
        if (name == f.name) return f.path;
    if (name == "netrc") {
        const char* home = ::secure_getenv("HOME");
        if (!home || !*home) return {};
        std::string p = home;
        if (p.back() != '/') p += '/';
        return p + ".netrc";
    }
    return path_nocase(installed_suite_dir(), name);
}

std::string etc_dir() {
    const char* etc = ::secure_getenv("ETC");
    if (!etc) return installed_suite_dir();
    return *etc ? std::string(etc) : std::string("/");  // an empty ETC is the root
}

}  // namespace ntk
