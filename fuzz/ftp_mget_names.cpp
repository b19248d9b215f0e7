// Fuzz target: mget's local names. Every name of a server's list file, as
// mget takes it: the server-name check, lower case under `case`, then the
// user's translation (ntrans) and template (nmap), then the check again.
// Whatever the server sends and the templates make of it, a name that gets
// through names a file inside the current directory, and fits mget's
// buffer.
//
// Input: flags (bit 0 case, 1 ntrans, 2 nmap) NUL mapin NUL mapout NUL ntin
// NUL ntout NUL, then the list file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/namemap.h"
#include "ftp/nlst.h"
#include "ftp/safename.h"

namespace {

// Inside the current directory: relative, no drive, no ".." component, no
// control characters, not standard output.
bool inside(const char* name) {
    if (name[0] == '/' || name[0] == '\\' || std::strcmp(name, "-") == 0) return false;
    bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (letter && name[1] == ':') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) return false;
        bool start = p == name || p[-1] == '/' || p[-1] == '\\';
        if (start && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\')) return false;
    }
    return true;
}

void field(const uint8_t*& p, const uint8_t* end, char* out, size_t size) {
    size_t n = 0;
    while (p < end && *p != 0) {
        if (n + 1 < size) out[n++] = static_cast<char>(*p);
        ++p;
    }
    if (p < end) ++p;
    out[n] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* devnull = std::fopen("/dev/null", "w");
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const unsigned flags = p < end ? *p++ : 0;
    if (p < end && *p == 0) ++p;
    field(p, end, mapin, MAPSIZE);
    field(p, end, mapout, MAPSIZE);
    field(p, end, ntin, NTSIZE);
    field(p, end, ntout, NTSIZE);
    mcase = flags & 1;
    ntflag = flags >> 1 & 1;
    mapflag = flags >> 2 & 1;
    if (p == end) return 0;
    FILE* list = fmemopen(const_cast<uint8_t*>(p), static_cast<size_t>(end - p), "r");
    if (list == nullptr) return 0;
    FILE* saved = stdout;
    stdout = devnull;  // the messages of names refused
    char name[260];
    while (nlst_next(list, name, sizeof name) == 1) {
        if (unsafe_local_name(name) != nullptr) continue;
        char local[260];
        std::snprintf(local, sizeof local, "%s", name);
        bool has_lower = false;
        for (const char* c = local; *c; ++c) has_lower |= *c >= 'a' && *c <= 'z';
        if (mcase && !has_lower)
            for (char* c = local; *c; ++c)
                if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        if (ntflag || mapflag) {
            const char* mapped = map_default_name(local);
            if (std::strlen(mapped) >= MAPSIZE) std::abort();
            if (unsafe_local_name(mapped) != nullptr) continue;
            std::snprintf(local, sizeof local, "%s", mapped);
        }
        if (!inside(local)) std::abort();
    }
    stdout = saved;
    std::fclose(list);
    return 0;
}
