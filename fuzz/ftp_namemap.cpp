// Name translation and template mapping: a name (from a server's listing)
// and the two templates and translation strings, NUL-separated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ftp/namemap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Done on the first call only; stdout stays redirected for the rest of the process.
    static bool quiet = [] {
        (void)std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)quiet;
    std::vector<std::string> f(5);
    size_t k = 0;
    // The first four NULs separate the fields and later ones are dropped, so "a", NUL, "b" gives
    // name "a", mapin_ "b" and three empty strings.
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && k + 1 < f.size()) {
            ++k;
        } else if (data[i] != 0) {
            f[k] += static_cast<char>(data[i]);
        }
    }
    // The templates and translation strings are cut to leave room for a terminator; the name keeps
    // its full length, so it can exceed MAPSIZE.
    std::string name = f[0], mapin_ = f[1].substr(0, MAPSIZE - 1), mapout_ = f[2].substr(0, MAPSIZE - 1);
    std::string in = f[3].substr(0, NTSIZE - 1), out = f[4].substr(0, NTSIZE - 1);
    char buf[MAPSIZE + 16];
    std::memset(buf, 0x5A, sizeof buf);
    name_trans(name.c_str(), in.c_str(), out.c_str(), buf, MAPSIZE);
    if (std::strlen(buf) > name.size()) std::abort();
    std::memset(buf, 0x5A, sizeof buf);
    if (name_map(name.c_str(), mapin_.c_str(), mapout_.c_str(), buf, MAPSIZE) == MapResult::Mapped &&
        std::memchr(buf, 0, MAPSIZE) == nullptr)
        std::abort();
    // The 16 bytes past the size given to name_map must keep their fill pattern.
    for (size_t i = MAPSIZE; i < sizeof buf; ++i) {
        if (buf[i] != 0x5A) std::abort();
    }
    return 0;
}
