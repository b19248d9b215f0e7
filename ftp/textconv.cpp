#include "ftp/textconv.h"

#include <cstdint>
#include <cstring>


size_t crlf_to_lf(CrlfState& st, char* buf, size_t n) {
    if (n == 0) return 0;
    size_t w = 0;
    size_t r = 0;
    if (st.held_cr) {
        st.held_cr = false;
        if (buf[0] != '\n') {
            // The CR stands alone: it comes out first, so shift by one.
            std::memmove(buf + 1, buf, n);
            buf[0] = '\r';
            ++n;
            w = r = 1;
        }
    }
    // A line at a time: the C library's memchr and memmove work a vector
    // register at a time, which a byte loop cannot match.
    while (r < n) {
        const void* cr = std::memchr(buf + r, '\r', n - r);
        size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - buf) : n;
        if (w != r) std::memmove(buf + w, buf + r, end - r);
        w += end - r;
        r = end;
        if (r == n) break;
        if (r + 1 == n) {
            st.held_cr = true;
            ++r;
            break;
        }
        if (buf[r + 1] == '\n') {
            buf[w++] = '\n';
            r += 2;
        } else {
            buf[w++] = '\r';
            ++r;
        }
    }
    return w;
}

size_t crlf_flush(CrlfState& st, char* out) {
    if (!st.held_cr) return 0;
    st.held_cr = false;
    out[0] = '\r';
    return 1;
}

size_t lf_to_crlf(char* buf, size_t n) {
    // Find the line ends first, then move the runs between them from the
    // back, so nothing is overwritten before it is moved.
    constexpr size_t MAXPOS = 8192;  // one block; longer input goes in pieces
    if (n > MAXPOS) {
        // Longer than a block: the plain byte-by-byte walk from the back.
        size_t lfs = 0;
        for (size_t i = 0; i < n; ++i) lfs += buf[i] == '\n';
        size_t w = n + lfs;
        for (size_t r = n; r-- > 0;) {
            buf[--w] = buf[r];
            if (buf[r] == '\n') buf[--w] = '\r';
        }
        return n + lfs;
    }
    uint16_t pos[MAXPOS];
    size_t lfs = 0;
    for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))) != nullptr; ++p) {
        pos[lfs++] = static_cast<uint16_t>(p - buf);
    }
    if (lfs == 0) return n;
    size_t end = n;       // end of the run still to move (exclusive)
    size_t shift = lfs;   // how far that run moves
    for (size_t k = lfs; k-- > 0;) {
        size_t lf = pos[k];
        std::memmove(buf + lf + shift, buf + lf, end - lf);  // LF and what follows it
        buf[lf + shift - 1] = '\r';
        --shift;
        end = lf;
    }
    return n + lfs;
}
