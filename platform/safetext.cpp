#include "platform/safetext.h"

namespace {
const char HEX[] = "0123456789abcdef";

size_t put_hex(SafeText& st, uint8_t c, char* out) {
    if (c >= 0x80 && c <= 0x9f) st.c1 = true;
    out[0] = '\\';
    out[1] = 'x';
    out[2] = HEX[c >> 4];
    out[3] = HEX[c & 15];
    return 4;
}

size_t flush_escaped(SafeText& st, char* out) {
    size_t n = 0;
    for (int i = 0; i < st.npend; ++i) n += put_hex(st, st.pend[i], out + n);
    st.npend = 0;
    st.need = 0;
    return n;
}

// Range allowed for the second byte of a sequence led by `lead` (RFC 3629
// section 4: no overlong forms, no surrogates, nothing above U+10FFFF).
bool second_ok(uint8_t lead, uint8_t c) {
    switch (lead) {
    case 0xE0: return c >= 0xA0 && c <= 0xBF;
    case 0xED: return c >= 0x80 && c <= 0x9F;
    case 0xF0: return c >= 0x90 && c <= 0xBF;
    case 0xF4: return c >= 0x80 && c <= 0x8F;
    default: return c >= 0x80 && c <= 0xBF;
    }
}
}  // namespace

size_t safe_feed(SafeText& st, uint8_t c, char* out) {
    size_t n = 0;
    if (st.need > 0) {
        bool ok = st.npend == 1 ? second_ok(st.pend[0], c) : (c >= 0x80 && c <= 0xBF);
        if (ok) {
            st.pend[st.npend++] = c;
            if (--st.need > 0) return 0;
            // U+0080..U+009F are the C1 controls in their UTF-8 form.
            if (st.npend == 2 && st.pend[0] == 0xC2 && st.pend[1] < 0xA0) return flush_escaped(st, out);
            for (int i = 0; i < st.npend; ++i) out[i] = static_cast<char>(st.pend[i]);
            n = static_cast<size_t>(st.npend);
            st.npend = 0;
            return n;
        }
        n = flush_escaped(st, out);  // then c starts afresh
    }
    if (c >= 0x20 && c < 0x7f) {
        out[n++] = static_cast<char>(c);
    } else if (c == '\n' || c == '\t') {
        out[n++] = static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
        out[n++] = '^';
        out[n++] = c == 0x7f ? '?' : static_cast<char>(c + 0x40);
    } else if (c >= 0xC2 && c <= 0xF4) {
        st.pend[0] = c;
        st.npend = 1;
        st.need = c < 0xE0 ? 1 : (c < 0xF0 ? 2 : 3);
    } else {
        n += put_hex(st, c, out + n);
    }
    return n;
}

size_t safe_flush(SafeText& st, char* out) { return flush_escaped(st, out); }

size_t safe_block(SafeText& st, const char* in, size_t n, char* out) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += safe_feed(st, static_cast<uint8_t>(in[i]), out + k);
    return k;
}

bool safe_has_c1(const char* text) {
    SafeText st;
    char out[SAFE_MAX_PER_BYTE];
    for (const char* p = text; *p != '\0'; ++p) safe_feed(st, static_cast<uint8_t>(*p), out);
    safe_flush(st, out);
    return st.c1;
}
