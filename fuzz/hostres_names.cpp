// Fuzz target: name expansion and skipping over arbitrary messages, and
// compression of arbitrary text.
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostres/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    if (size == 0) data = &none;  // the replayer may pass no buffer at all
    const uint8_t* eom = data + size;
    // Every start offset of the first 64 bytes, with small and large outputs.
    for (size_t off = 0; off < size && off < 64; ++off) {
        char out[1100];
        for (int32_t room : {1, 16, 256, static_cast<int32_t>(sizeof out)}) {
            const int32_t n = hostres::dn_expand(data, eom, data + off, out, room);
            if (n >= 0 && (n > static_cast<int32_t>(size - off) || std::strlen(out) >= static_cast<size_t>(room)))
                std::abort();
        }
        const int32_t s = hostres::dn_skipname(data + off, eom);
        if (s > static_cast<int32_t>(size - off)) std::abort();
    }
    // The input as a name to compress, then expand again.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    uint8_t msg[600] = {};
    uint8_t* dnptrs[10] = {msg, nullptr};
    const int32_t n1 = hostres::dn_comp(text.c_str(), msg + 12, 300, dnptrs, dnptrs + 10);
    if (n1 > 0) {
        const int32_t n2 = hostres::dn_comp(text.c_str(), msg + 12 + n1, 280, dnptrs, dnptrs + 10);
        char out[1100];
        if (n2 > 0 && hostres::dn_expand(msg, msg + 12 + n1 + n2, msg + 12 + n1, out, sizeof out) < 0) std::abort();
    }
    return 0;
}
