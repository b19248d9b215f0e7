// Local wildcard expansion. The directory part of the pattern up to the
// component holding the first wildcard is kept as typed (less its quoting
// backslashes); the remaining
// components are matched entry by entry with fnmatch(3), so the Linux
// shell's rules apply (case matters, dot-files need a leading '.').
#include "ftp/glob.h"
#include "platform/sys.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const char* globerr = nullptr;

namespace {

struct Expansion {
    std::vector<std::string> names;
    size_t chars = 0;  // names plus one terminator each
};

char scan_error[64];

// "Return code from SysScanFirst is" and a number written from the 36th
// character on, as the host's directory scan reported its failures.
void set_scan_error(const char* head, int err) {
    char text[64];
    std::snprintf(text, sizeof text, "%-35.35s%d\n", head, err);
    std::memcpy(scan_error, text, sizeof text);
    globerr = scan_error;
}

bool has_wild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A component without wildcards names itself; '\' quotes the next
// character as it does in a pattern.
std::string unquote(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        out.push_back(s[i]);
    }
    return out;
}

char* dup_or_die(const std::string& s) {
    char* p = strdup(s.c_str());
    if (!p) fatal("Out of memory");
    return p;
}

void add(Expansion& x, const std::string& name) {
    if (name.size() > GLOB_MAXPATH) {
        globerr = "Pathname too long";
        return;
    }
    if (static_cast<int>(x.names.size()) >= GLOB_MAXNAMES || x.chars + name.size() + 1 > GLOB_MAXCHARS) {
        globerr = "Arguments too long";
        return;
    }
    x.names.push_back(name);
    x.chars += name.size() + 1;
}

// Matches components[k..] below directory `kept` ("" is the current one,
// otherwise it ends with '/'). `first` is true for the scan of the
// directory named in the pattern itself, whose absence is reported.
void expand(Expansion& x, const std::string& kept, const std::vector<std::string>& comps, size_t k,
            bool first) {
    const std::string& comp = comps[k];
    const bool last = k + 1 == comps.size();
    if (!has_wild(comp)) {
        // A plain component below a wildcard one: follow it if it exists.
        std::string path = kept + unquote(comp);
        struct stat st;
        if (last) {
            if (ntk::sys_ops.lstat(path.c_str(), &st) == 0) add(x, path);
        } else if (ntk::sys_ops.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            expand(x, path + "/", comps, k + 1, false);
        }
        return;
    }
    DIR* d = opendir(kept.empty() ? "." : kept.c_str());
    if (!d) {
        if (!first) return;
        if (errno == ENOENT || errno == ENOTDIR)
            globerr = "Directory not found";
        else
            set_scan_error("Return code from SysScanFirst is", errno);
        return;
    }
    std::vector<std::string> hits;
    while (true) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            if (errno != 0 && first) set_scan_error("Return code from SysScanNext is", errno);
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (fnmatch(comp.c_str(), e->d_name, FNM_PERIOD) == 0) hits.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(hits.begin(), hits.end());
    for (const auto& h : hits) {
        std::string path = kept + h;
        if (last) {
            add(x, path);
            continue;
        }
        struct stat st;
        if (ntk::sys_ops.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) expand(x, path + "/", comps, k + 1, false);
    }
}

}  // namespace

char** glob(const char* pattern) {
    const std::string pat = pattern ? pattern : "";
    if (!has_wild(pat)) {
        auto** list = static_cast<char**>(std::malloc(2 * sizeof(char*)));
        if (!list) fatal("Out of memory");
        list[0] = dup_or_die(pat);
        list[1] = nullptr;
        return list;
    }
    globerr = nullptr;
    if (pat.size() > GLOB_MAXPATH) {
        globerr = "Pathname too long";
        return nullptr;
    }
    // Keep everything up to the last '/' before the first wildcard.
    size_t wild = pat.find_first_of("*?");
    size_t slash = pat.rfind('/', wild);
    const size_t from_pos = slash == std::string::npos ? 0 : slash + 1;
    std::string kept = unquote(pat.substr(0, from_pos));
    std::vector<std::string> comps;
    size_t from = from_pos;
    while (true) {
        size_t next = pat.find('/', from);
        comps.push_back(pat.substr(from, next == std::string::npos ? std::string::npos : next - from));
        if (next == std::string::npos) break;
        from = next + 1;
    }
    // A trailing '/' (pattern "d*/") asks for directories only.
    bool dirs_only = comps.back().empty();
    if (dirs_only) comps.pop_back();

    Expansion x;
    expand(x, kept, comps, 0, true);
    std::sort(x.names.begin(), x.names.end());
    if (x.names.empty()) return nullptr;
    auto** list = static_cast<char**>(std::malloc((x.names.size() + 1) * sizeof(char*)));
    if (!list) fatal("Out of memory");
    size_t n = 0;
    for (const auto& name : x.names) {
        if (dirs_only) {
            struct stat st;
            if (ntk::sys_ops.stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            list[n++] = dup_or_die(name + "/");
        } else {
            list[n++] = dup_or_die(name);
        }
    }
    list[n] = nullptr;
    if (n == 0) {
        std::free(list);
        return nullptr;
    }
    return list;
}

void blkfree(char** list) {
    if (!list) return;
    for (char** p = list; *p; ++p) std::free(*p);
    std::free(list);
}

void fatal(const char* text) {
    std::fprintf(stderr, "ftp: %s\n", text);
    std::exit(1);
}
