// An NLST list file as a server may fill it: every name read from it goes
// through the mget name check, and a name the check lets through must be
// a relative name inside the current directory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/nlst.h"
#include "ftp/safename.h"

namespace {
bool inside(const char* name) {
    if (name[0] == '/' || name[0] == '\\' || std::strcmp(name, "-") == 0) return false;
    bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
    if (letter && name[1] == ':') return false;  // a drive
    for (const char* p = name; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) return false;
        bool start = p == name || p[-1] == '/' || p[-1] == '\\';
        if (start && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\')) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (f == nullptr) return 0;
    static FILE* devnull = std::fopen("/dev/null", "w");
    FILE* saved = stdout;
    stdout = devnull;  // the "too long" messages
    char buf[260];
    while (nlst_next(f, buf, sizeof buf) == 1) {
        if (std::strlen(buf) >= sizeof buf || std::strchr(buf, '\n') != nullptr) std::abort();
        const char* why = unsafe_local_name(buf);
        if (why == nullptr && !inside(buf)) std::abort();
        std::string shown = printable_name(buf);
        for (char c : shown) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
    }
    stdout = saved;
    std::fclose(f);
    return 0;
}
