#include "ftp/textconv.h"

#include <cstring>


size_t crlf_to_lf_into(CrlfState& st, char* dst, const char* src, size_t n) {
    if (n == 0) return 0;
    size_t w = 0;
    size_t r = 0;
    if (st.held_cr) {
        st.held_cr = false;
        if (src[0] != '\n') {
            // The CR stands alone: it comes out first (in place, shift by one).
            if (dst == src) {
                std::memmove(dst + 1, dst, n);
                ++n;
                r = 1;
            }
            dst[0] = '\r';
            w = 1;
        }
    }
    // A line at a time: the C library's memchr and memmove work a vector
    // register at a time, which a byte loop cannot match.
    while (r < n) {
        const void* cr = std::memchr(src + r, '\r', n - r);
        size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - src) : n;
        if (dst + w != src + r) std::memmove(dst + w, src + r, end - r);
        w += end - r;
        r = end;
        if (r == n) break;
        if (r + 1 == n) {
            st.held_cr = true;
            ++r;
            break;
        }
        if (src[r + 1] == '\n') {
            dst[w++] = '\n';
            r += 2;
        } else {
            dst[w++] = '\r';
            ++r;
        }
    }
    return w;
}

size_t crlf_to_lf(CrlfState& st, char* buf, size_t n) { return crlf_to_lf_into(st, buf, buf, n); }

size_t crlf_flush(CrlfState& st, char* out) {
    if (!st.held_cr) return 0;
    st.held_cr = false;
    out[0] = '\r';
    return 1;
}

size_t lf_to_crlf(char* dst, const char* src, size_t n) {
    // A line at a time, as crlf_to_lf: out of place, each line is one
    // memchr and one memcpy.
    char* d = dst;
    const char* end = src + n;
    while (src < end) {
        const void* lf = std::memchr(src, '\n', static_cast<size_t>(end - src));
        size_t k = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - src) : static_cast<size_t>(end - src);
        std::memcpy(d, src, k);
        d += k;
        src += k;
        if (lf == nullptr) break;
        *d++ = '\r';
        *d++ = '\n';
        ++src;
    }
    return static_cast<size_t>(d - dst);
}
