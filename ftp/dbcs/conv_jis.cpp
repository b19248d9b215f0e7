// Shift-JIS (code page 932) <-> 7-bit JIS (ISO-2022-JP style, RFC 1468,
// with ESC ( I for half-width katakana). The escape sequences are the ones
// DBCSCONV.INI configures; the shift state lives in the carry.
#include <cstring>

#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/jisarith.h"

using namespace dbcs;

namespace {

constexpr unsigned char ESC = 0x1B;

bool edition78() { return jistype[0] == '7' && jistype[1] == '8'; }

// The escape sequence for state `to`, written at w when the state changes.
unsigned char* shift_to(unsigned char* w, ConversionCarry& c, uint8_t to) {
    if (c.shift == to) return w;
    const char* s = to == SHIFT_ASCII ? kanjiout : to == SHIFT_KANA ? kanain : kanjiin;
    size_t k = std::strlen(s);
    std::memcpy(w, s, k);
    c.shift = to;
    return w + k;
}

// Each step converts a run of characters while a shift sequence and a
// character still fit; it stops before an incomplete or rejected
// character, which the next call then reports (STEP_NEED, STEP_BAD).
#define STOP(code)               \
    {                            \
        if (k == 0) return code; \
        break;                   \
    }

long sjis_jis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    const bool ed78 = edition78();
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(8);  // a sequence of up to 5 bytes and a kanji
    size_t k = 0;
    while (k < n && w <= lim) {
        unsigned b = p[k];
        if (b < 0x80) {
            // Controls pass in any state, so a line end inside kanji text
            // changes nothing.
            if (b >= 0x20 && b != 0x7F) w = shift_to(w, c, SHIFT_ASCII);
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        // The code page's single bytes outside JIS X 0201 have no 7-bit
        // form: they pass as they are.
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
            w = shift_to(w, c, SHIFT_KANA);
            *w++ = static_cast<unsigned char>(b & 0x7F);
            ++k;
            continue;
        }
        if (k + 1 >= n) STOP(STEP_NEED);
        unsigned t = p[k + 1];
        if (t < 0x40 || t > 0xFC || t == 0x7F) STOP(STEP_BAD);
        unsigned f = b;
        if (!ed78 || f >= 0xF0) {
            unsigned char mf, mt;
            pair_lookup(TL_CP932toSJIS, b << 8 | t, mf, mt);
            f = mf;
            t = mt;
        }
        unsigned j1, j2;
        if ((f >= 0x81 && f <= 0x9F) || (f >= 0xE0 && f <= 0xEF)) {
            // JIS is EUC without the top bits.
            unsigned v = kSjisTrail[t];
            j1 = kSjisLead[f] + (v >> 8);
            j2 = v;
        } else if (f >= 0xFA && f <= 0xFC) {  // IBM extensions
            unsigned tp = t >= 0x80 ? t - 1 : t;
            long idx = static_cast<long>(f - 0xFA) * 188 + (static_cast<long>(tp) - 0x40);
            unsigned v = idx >= 0 ? direct_word(TL_ZYMSEL_PCtoUDC, static_cast<size_t>(idx)) : 0;
            if (v == 0) STOP(STEP_BAD);
            j1 = v >> 8;
            j2 = v & 0xFF;
        } else {
            // F0-F9, the user-defined area: its arithmetic lands on rows of
            // standard kanji (F0 40 would read as 65 21), so it has no form
            // here.
            STOP(STEP_BAD);
        }
        w = shift_to(w, c, SHIFT_KANJI);
        w[0] = static_cast<unsigned char>(j1 & 0x7F);
        w[1] = static_cast<unsigned char>(j2 & 0x7F);
        w += 2;
        k += 2;
    }
    o.set(w);
    return static_cast<long>(k);
}

// Matching an escape sequence at p[0..n): 1 full match, 0 a prefix of it
// (more bytes needed), -1 no match.
int match(const unsigned char* p, size_t n, const unsigned char* seq, size_t len) {
    if (len == 0) return -1;
    size_t k = n < len ? n : len;
    if (std::memcmp(p, seq, k) != 0) return -1;
    return n >= len ? 1 : 0;
}

// An ESC at p[0]: the bytes consumed and the new state, STEP_NEED, or 1
// with the state unchanged when no sequence starts here (the ESC is data).
long jis_escape(const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    struct Seq {
        unsigned char s[6];
        size_t len;
        uint8_t to;
    };
    // In the order they are tried: the configured sequences, then the
    // designations read as a return to ASCII or a start of kanji.
    Seq seqs[7] = {};
    auto set = [](Seq& q, const char* s, uint8_t to) {
        q.len = std::strlen(s);
        std::memcpy(q.s, s, q.len);
        q.to = to;
    };
    set(seqs[0], kanjiin, SHIFT_KANJI);
    set(seqs[1], kanain, SHIFT_KANA);
    set(seqs[2], kanjiout, SHIFT_ASCII);
    for (int k = 0; k < 2; ++k) {
        seqs[3 + k] = Seq{{ESC, static_cast<unsigned char>(shiftin[k][0]), static_cast<unsigned char>(shiftin[k][1])},
                          3, SHIFT_ASCII};
        seqs[5 + k] = Seq{{ESC, static_cast<unsigned char>(shiftout[k][0]), static_cast<unsigned char>(shiftout[k][1])},
                          3, SHIFT_KANJI};
    }
    for (const Seq& q : seqs) {
        int m = match(p, n, q.s, q.len);
        if (m == 0) return STEP_NEED;
        if (m == 1) {
            c.shift = q.to;
            return static_cast<long>(q.len);
        }
    }
    put1(o, ESC);
    return 1;
}

long jis_sjis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    const bool ed78 = edition78();
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(2);
    size_t k = 0;
    while (k < n && w <= lim) {
        unsigned b = p[k];
        if (b >= 0x80) {  // 8-bit bytes pass in any state
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        if (b == ESC) {
            if (k > 0) break;  // sequences are read at the start of a call
            o.set(w);
            return jis_escape(p, n, o, c);
        }
        if (b <= 0x20 || b == 0x7F || c.shift == SHIFT_ASCII) {
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        if (c.shift == SHIFT_KANA) {
            if (b >= 0x60) STOP(STEP_BAD);
            *w++ = static_cast<unsigned char>(b | 0x80);
            ++k;
            continue;
        }
        // Kanji: two bytes 21-7E.
        if (k + 1 >= n) STOP(STEP_NEED);
        unsigned j2 = p[k + 1];
        if (j2 < 0x21 || j2 > 0x7E) STOP(STEP_BAD);
        if (b > 0x78) {  // rows 79-7E: the IBM extensions
            unsigned v = direct_word(TL_ZYMSEL_UDCtoPC, (b - 0x79) * 94 + (j2 - 0x21));
            if (v == 0) STOP(STEP_BAD);
            w[0] = static_cast<unsigned char>(v >> 8);
            w[1] = static_cast<unsigned char>(v);
        } else {
            unsigned s2 = kEucTrail[b & 1][j2];
            unsigned s1 = kEucLead[b | 0x80];
            unsigned char f = static_cast<unsigned char>(s1), t = static_cast<unsigned char>(s2);
            if (!ed78) pair_lookup(TL_SJIStoCP932, s1 << 8 | s2, f, t);
            w[0] = f;
            w[1] = t;
        }
        w += 2;
        k += 2;
    }
    o.set(w);
    return static_cast<long>(k);
}

#undef STOP

}  // namespace

int sjis_to_jis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                size_t& converted_length) {
    return drive<sjis_jis_step>(in, out, carry, converted_length);
}

int jis_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                size_t& converted_length) {
    return drive<jis_sjis_step>(in, out, carry, converted_length);
}
