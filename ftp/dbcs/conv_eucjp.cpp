// Shift-JIS (code page 932) <-> EUC Japanese. The JIS X 0208 rows move by
// arithmetic; the code page's own rows (NEC row 13, the IBM extensions,
// duplicates) go through the .CNV tables.
#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"

using namespace dbcs;

namespace {

// Second byte of a Shift-JIS double-byte character.
bool sjis_trail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }
bool euc_byte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// The EUC trail byte for Shift-JIS trail t' (t minus one from 80 up), and
// whether the lead moves to the next (even) row.
inline void euc_trail(unsigned tp, unsigned& e1, unsigned& e2) {
    if (tp < 0x9E) {
        e2 = tp + 0x61;
    } else {
        e1 = (e1 + 1) & 0xFF;
        e2 = tp + 3;
    }
}

// The Shift-JIS trail byte for an EUC (or JIS) row parity and cell.
inline unsigned sjis_trail_of(unsigned row_byte, unsigned cell) {
    unsigned s2 = (cell & 0x7F) + ((row_byte & 1) ? 0x1F : 0x7D);
    return s2 > 0x7E ? s2 + 1 : s2;
}

long sjis_eucjp_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    unsigned b = p[0];
    if (b < 0x80) return copy_ascii(p, n, o);
    if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
        put2(o, 0x8E, b);
        return 1;
    }
    switch (b) {  // single bytes of the code page outside JIS X 0201
    case 0x80: put2(o, 0x8E, 0xE0); return 1;
    case 0xA0: put2(o, 0x8E, 0xE1); return 1;
    case 0xFD: put2(o, 0x8E, 0xE2); return 1;
    case 0xFE: put2(o, 0x8E, 0xE3); return 1;
    case 0xFF: put2(o, 0x8E, 0xE4); return 1;
    default: break;
    }
    if (n < 2) return STEP_NEED;
    if (!sjis_trail(p[1])) return STEP_BAD;
    unsigned char mf, mt;
    ChangebyTable(TL_CP932toSJIS, b << 8 | p[1], mf, mt);
    unsigned f = mf;
    unsigned tp = mt >= 0x80 ? mt - 1u : mt;
    unsigned e1, e2;
    if (f < 0xF0) {
        e1 = ((f < 0xE0 ? f * 2 - 0x80 : f * 2) + 0x1F) & 0xFF;
        euc_trail(tp, e1, e2);
        put2(o, e1, e2);
    } else if (f <= 0xF4) {  // user-defined rows 85-94
        e1 = (f - 0xF0) * 2 + 0xF5;
        euc_trail(tp, e1, e2);
        put2(o, e1, e2);
    } else if (f <= 0xF9) {  // user-defined rows of JIS X 0212's plane
        e1 = (f - 0xF5) * 2 + 0xF5;
        euc_trail(tp, e1, e2);
        put1(o, 0x8F);
        put2(o, e1, e2);
    } else {  // IBM extensions FA-FC
        long idx = static_cast<long>(f - 0xFA) * 188 + (static_cast<long>(tp) - 0x40);
        unsigned w = f <= 0xFC && idx >= 0 ? direct_word(TL_ZYMSEL_932toEUC, static_cast<size_t>(idx)) : 0;
        if (w == 0) return STEP_BAD;
        put1(o, 0x8F);
        put_word(o, w);
    }
    return 2;
}

long eucjp_sjis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    unsigned b = p[0];
    if (b < 0x80) return copy_ascii(p, n, o);
    if (euc_byte(b)) {
        if (n < 2) return STEP_NEED;
        unsigned s = p[1];
        if (!euc_byte(s)) return STEP_BAD;
        if (b == 0xF4 && s > 0xA6) {  // past the last character of row 84
            put2(o, 0xFC, 0xFC);
            return 2;
        }
        unsigned s2 = sjis_trail_of(b, s);
        unsigned s1 = b >= 0xF5 ? ((b - 0xF5) >> 1) + 0xF0 : ((b - 0xA1) >> 1) + (b > 0xDE ? 0xC1 : 0x81);
        unsigned char f, t;
        ChangebyTable(TL_SJIStoCP932, s1 << 8 | s2, f, t);
        put2(o, f, t);
        return 2;
    }
    if (b == 0x8E) {  // SS2: JIS X 0201 katakana
        if (n < 2) return STEP_NEED;
        unsigned s = p[1];
        if (!euc_byte(s)) return STEP_BAD;
        static constexpr unsigned char special[5] = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
        if (s <= 0xDF)
            put1(o, s);
        else if (s <= 0xE4)
            put1(o, special[s - 0xE0]);
        else
            put1(o, 0x1A);
        return 2;
    }
    if (b == 0x8F) {  // SS3: JIS X 0212 and the extension rows
        if (n >= 2 && !euc_byte(p[1])) return STEP_BAD;
        if (n < 3) return STEP_NEED;
        unsigned x = p[1], y = p[2];
        if (!euc_byte(y)) return STEP_BAD;
        if (x >= 0xF5) {  // user-defined, by arithmetic
            put2(o, ((x - 0xF5) >> 1) + 0xF5, sjis_trail_of(x, y));
        } else if (x == 0xF3 || x == 0xF4) {
            unsigned w = direct_word(TL_ZYMSEL_EUCto932, (x - 0xF3) * 94 + (y - 0xA1));
            if (w == 0) w = 0xFCFC;
            put_word(o, w);
        } else {
            unsigned char f, t;
            if (!ChangebyTable(TL_ZYMSEL0212_EUCto932, x << 8 | y, f, t)) f = t = 0xFC;
            put2(o, f, t);
        }
        return 3;
    }
    return STEP_BAD;  // 80-8D, 90-A0, FF
}

}  // namespace

int sjis_to_eucjp(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive(sjis_eucjp_step, in, out, carry, converted_length);
}

int eucjp_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive(eucjp_sjis_step, in, out, carry, converted_length);
}
