// Fuzz target: the answer parser of host lookups, forward and reverse.
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "hostres/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    if (size == 0) data = &none;  // the replayer may pass no buffer at all
    if (size > 4096) return 0;
    // The parser is told the name that was asked: take the input's own
    // question name when it has one, so that its records can match.
    char asked[1025] = "a.example";
    if (size > 12 && hostres::dn_expand(data, data + size, data + 12, asked, sizeof asked) < 0)
        std::strcpy(asked, "a.example");
    for (bool inverse : {false, true}) {
        hostres::hostent* h = hostres::getanswer(data, static_cast<int32_t>(size), asked, inverse);
        if (h == nullptr) continue;
        if (h->h_length != 4 || h->h_name == nullptr) std::abort();
        // Touch every string and address, so that a bad pointer shows.
        std::size_t n = std::strlen(h->h_name);
        for (char** a = h->h_aliases; *a != nullptr; ++a) n += std::strlen(*a);
        for (char** p = h->h_addr_list; *p != nullptr; ++p) {
            uint32_t v;
            std::memcpy(&v, *p, 4);
            n += v & 1;
        }
        if (n == static_cast<std::size_t>(-1)) std::abort();
    }
    return 0;
}
