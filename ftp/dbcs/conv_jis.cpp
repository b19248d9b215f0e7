// Shift-JIS (code page 932) <-> 7-bit JIS (ISO-2022-JP style, RFC 1468,
// with ESC ( I for half-width katakana). The escape sequences are the ones
// DBCSCONV.INI configures; the shift state lives in the carry.
#include <cstring>

#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"

using namespace dbcs;

namespace {

constexpr unsigned char ESC = 0x1B;

bool edition78() { return jistype[0] == '7' && jistype[1] == '8'; }

void put_seq(Out& o, const char* s) {
    size_t k = std::strlen(s);
    std::memcpy(o.at(), s, k);
    o.len += k;
}

// Switches the output to state `to`, writing its escape sequence.
void shift_to(Out& o, ConversionCarry& c, uint8_t to) {
    if (c.shift == to) return;
    put_seq(o, to == SHIFT_ASCII ? kanjiout : to == SHIFT_KANA ? kanain : kanjiin);
    c.shift = to;
}

long sjis_jis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    unsigned b = p[0];
    if (b < 0x80) {
        // Controls pass in any state, so a line end inside kanji text
        // changes nothing.
        if (b < 0x20 || b == 0x7F) {
            put1(o, b);
            return 1;
        }
        shift_to(o, c, SHIFT_ASCII);
        return copy_ascii(p, n, o);
    }
    // The code page's single bytes outside JIS X 0201 have no 7-bit form:
    // they pass as they are.
    if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
        put1(o, b);
        return 1;
    }
    if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
        shift_to(o, c, SHIFT_KANA);
        put1(o, b & 0x7F);
        return 1;
    }
    if (n < 2) return STEP_NEED;
    unsigned t = p[1];
    if (t < 0x40 || t > 0xFC || t == 0x7F) return STEP_BAD;
    unsigned f = b;
    if (!edition78() || f >= 0xF0) {
        unsigned char mf, mt;
        ChangebyTable(TL_CP932toSJIS, b << 8 | t, mf, mt);
        f = mf;
        t = mt;
    }
    unsigned tp = t >= 0x80 ? t - 1 : t;
    unsigned j1, j2;
    if ((f >= 0x81 && f <= 0x9F) || (f >= 0xE0 && f <= 0xEF)) {
        j1 = ((f >= 0xE0 ? f - 0x40 : f) * 2 + 0x1F) & 0xFF;
        if (tp >= 0x9E) {
            j1 = (j1 + 1) & 0xFF;
            j2 = tp - 0x7D;
        } else {
            j2 = tp - 0x1F;
        }
    } else if (f >= 0xFA && f <= 0xFC) {  // IBM extensions
        long idx = static_cast<long>(f - 0xFA) * 188 + (static_cast<long>(tp) - 0x40);
        unsigned w = idx >= 0 ? direct_word(TL_ZYMSEL_PCtoUDC, static_cast<size_t>(idx)) : 0;
        if (w == 0) return STEP_BAD;
        j1 = w >> 8;
        j2 = w & 0xFF;
    } else {
        // F0-F9, the user-defined area: its arithmetic lands on rows of
        // standard kanji (F0 40 would read as 65 21), so it has no form here.
        return STEP_BAD;
    }
    shift_to(o, c, SHIFT_KANJI);
    put2(o, j1 & 0x7F, j2 & 0x7F);
    return 2;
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
    unsigned b = p[0];
    if (b >= 0x80) {
        put1(o, b);
        return 1;
    }
    if (b == ESC) return jis_escape(p, n, o, c);
    if (b <= 0x20 || b == 0x7F) {
        put1(o, b);
        return 1;
    }
    switch (c.shift) {
    case SHIFT_KANA:
        if (b >= 0x60) return STEP_BAD;
        put1(o, b | 0x80);
        return 1;
    case SHIFT_KANJI: {
        if (n < 2) return STEP_NEED;
        unsigned j2 = p[1];
        if (j2 < 0x21 || j2 > 0x7E) return STEP_BAD;
        if (b > 0x78) {  // rows 79-7E: the IBM extensions
            unsigned w = direct_word(TL_ZYMSEL_UDCtoPC, (b - 0x79) * 94 + (j2 - 0x21));
            if (w == 0) return STEP_BAD;
            put_word(o, w);
            return 2;
        }
        unsigned s2 = j2 + ((b & 1) ? 0x1F : 0x7D);
        if (s2 > 0x7E) ++s2;
        unsigned s1 = ((b - 0x21) >> 1) + (b > 0x5E ? 0xC1 : 0x81);
        unsigned char f = static_cast<unsigned char>(s1), t = static_cast<unsigned char>(s2);
        if (!edition78()) ChangebyTable(TL_SJIStoCP932, s1 << 8 | s2, f, t);
        put2(o, f, t);
        return 2;
    }
    default: {  // ASCII: everything up to the next ESC, control or 8-bit byte
        size_t lim = o.room() < n ? o.room() : n;
        size_t k = 0;
        unsigned char* d = o.at();
        while (k < lim && p[k] < 0x80 && p[k] != ESC) {
            d[k] = p[k];
            ++k;
        }
        o.len += k;
        return static_cast<long>(k);
    }
    }
}

}  // namespace

int sjis_to_jis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                size_t& converted_length) {
    return drive(sjis_jis_step, in, out, carry, converted_length);
}

int jis_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                size_t& converted_length) {
    return drive(jis_sjis_step, in, out, carry, converted_length);
}
