#include "ftp/textconv.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace {

// Moves src[r..) to dst at w up to the first CR (or n); returns its index.
// Lines are short (tens of bytes), so a library call per line costs more
// than the scan itself: 16 bytes at a time inline where SSE2 is there.
size_t copy_to_cr(char* dst, size_t& w, const char* src, size_t r, size_t n) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    while (r + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if (m != 0) {
            const size_t k = static_cast<size_t>(std::countr_zero(m));
            // Out of place the whole chunk may go (dst has room); in place
            // the bytes after the CR are still to be read.
            if (dst != src) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w), v);
            else std::memmove(dst + w, src + r, k);
            w += k;
            return r + k;
        }
        // In place w <= r: the 16 bytes stored were all read already.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + w), v);
        w += 16;
        r += 16;
    }
#endif
    const void* cr_at = std::memchr(src + r, '\r', n - r);
    const size_t end = cr_at != nullptr ? static_cast<size_t>(static_cast<const char*>(cr_at) - src) : n;
    if (dst + w != src + r) std::memmove(dst + w, src + r, end - r);
    w += end - r;
    return end;
}

}  // namespace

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
    // A line at a time, a vector register at a time within it.
    while (r < n) {
        r = copy_to_cr(dst, w, src, r, n);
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
