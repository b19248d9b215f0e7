// Fuzz target: the resolv grammar. Whatever the file holds, the record
// stays within its limits and the search list points into defdname.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostres/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    if (size == 0) data = &none;  // the replayer may pass no buffer at all
    static const std::string dir = [] {
        char tmpl[] = "hostres_fuzz.XXXXXX";  // in the harness's private directory
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        ::setenv("ETC", d, 1);
        ::unsetenv("LOCALDOMAIN");
        return std::string(d);
    }();
    FILE* f = std::fopen((dir + "/resolv").c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (hostres::res_init() != 0) std::abort();
    const hostres::res_state& r = hostres::_res;
    if (r.nscount < 1 || r.nscount > 3) std::abort();
    if (std::memchr(r.defdname, '\0', sizeof r.defdname) == nullptr) std::abort();
    int n = 0;
    for (char* const* p = r.dnsrch; *p != nullptr; ++p, ++n) {
        if (n >= 3 || *p < r.defdname || *p >= r.defdname + sizeof r.defdname) std::abort();
        if (**p == '\0') std::abort();
    }
    return 0;
}
