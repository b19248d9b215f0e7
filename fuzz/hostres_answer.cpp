// Fuzz target: the answer parser of host lookups, forward and reverse, told
// the name the program asked.
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "hostres/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Input: a length byte, the name the program asked (that many bytes),
    // then the answer.
    if (size < 1 || size > 4096) return 0;
    const size_t name_len = data[0];
    if (size < 1 + name_len) return 0;
    char name[256];
    std::memcpy(name, data + 1, name_len);
    name[name_len] = '\0';
    data += 1 + name_len;
    size -= 1 + name_len;
    static const uint8_t none = 0;
    if (size == 0) data = &none;  // the replayer may pass no buffer at all
    // As res_query: the query is built from the name, and the records are
    // matched against the question name the query carries.
    uint8_t query[1024];
    const int32_t qlen = hostres::res_mkquery(0, name, 1, 1, nullptr, 0, nullptr, query, sizeof query);
    if (qlen <= 0) return 0;
    char asked[1025];
    if (hostres::dn_expand(query, query + qlen, query + 12, asked, sizeof asked) < 0) return 0;
    // Forward answers for A and AAAA (RFC 3596), and the reverse form.
    struct Pass {
        bool inverse;
        int32_t qtype;
    };
    for (const Pass pass : {Pass{false, 1}, Pass{false, 28}, Pass{true, 1}}) {
        hostres::hostent* h = hostres::getanswer(data, static_cast<int32_t>(size), asked, pass.inverse, pass.qtype);
        if (h == nullptr) continue;
        const int len = pass.inverse ? 4 : hostres::address_length(pass.qtype);
        if (h->h_length != len || h->h_name == nullptr) std::abort();
        // Touch every string and address, so that a bad pointer shows.
        std::size_t n = std::strlen(h->h_name);
        for (char** a = h->h_aliases; *a != nullptr; ++a) n += std::strlen(*a);
        for (char** p = h->h_addr_list; *p != nullptr; ++p) {
            uint8_t v[16];
            std::memcpy(v, *p, static_cast<size_t>(len));
            n += v[len - 1] & 1;
        }
        if (n == static_cast<std::size_t>(-1)) std::abort();
    }
    return 0;
}
