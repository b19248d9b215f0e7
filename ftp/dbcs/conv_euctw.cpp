// Taiwanese host code RQ62 <-> EUC-TW (CNS 11643: plane 1 in two bytes,
// other planes as 8E A1+plane c1 c2). The host code's second byte runs
// 40-7E, 80-9F, A1-FC: 188 cells a row, "counted" from 0.
#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"

using namespace dbcs;

namespace {

constexpr unsigned MISSING_RQ = 0x8A66;  // written for an EUC-TW code without an RQ62 form

bool euc_byte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }
bool rq_trail(unsigned t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0x9F) || (t >= 0xA1 && t <= 0xFC); }
unsigned counted(unsigned t) { return t < 0x7F ? t - 0x40 : t - 0x41; }

long euctw_rq62_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    unsigned b = p[0];
    if (b < 0x80) return copy_ascii(p, n, o);
    if (b >= 0xA1 && b <= 0xFD) {  // plane 1
        if (n < 2) return STEP_NEED;
        unsigned s = p[1];
        if (!euc_byte(s)) return STEP_BAD;
        if (b < 0xC4) {  // symbols and the first hanzi rows
            unsigned char f, t;
            if (!pair_lookup(TL_EUCtoRQ, b << 8 | s, f, t)) f = MISSING_RQ >> 8, t = MISSING_RQ & 0xFF;
            put2(o, f, t);
            return 2;
        }
        if (b == 0xFD && s > 0xCB) return STEP_BAD;  // past the last hanzi of plane 1
        unsigned w = direct_word(TL_EtoRQP1, (b - 0xC4) * 94 + (s - 0xA1));
        put_word(o, w ? w : MISSING_RQ);
        return 2;
    }
    if (b != 0x8E) return STEP_BAD;
    // 8E plane c1 c2: each byte is judged as soon as it is there.
    if (n >= 2 && p[1] != 0xA2 && p[1] != 0xAC && p[1] != 0xAD) return STEP_BAD;
    if (n >= 3 && !euc_byte(p[2])) return STEP_BAD;
    if (n < 4) return STEP_NEED;
    unsigned plane = p[1], c1 = p[2], c2 = p[3];
    if (!euc_byte(c2)) return STEP_BAD;
    if (plane == 0xAC) {  // user-defined area, by arithmetic (inverse of RQ62 DB-FB)
        if (c1 > 0xE2) return STEP_BAD;
        unsigned m = c1 * 94 + c2 - 15295;
        unsigned r = m % 188;
        put2(o, (m / 188 + 0xDB) & 0xFF, r + 0x40 + (r > 0x3E ? 1 : 0));
        return 4;
    }
    unsigned w;
    if (plane == 0xA2) {
        if (c1 > 0xF2 || (c1 == 0xF2 && c2 > 0xC4)) return STEP_BAD;
        w = direct_word(TL_EtoRQP2, (c1 - 0xA1) * 94 + (c2 - 0xA1));
    } else {  // plane 13 (AD)
        if (c1 > 0xA4 || (c1 == 0xA4 && c2 > 0xCB)) return STEP_BAD;
        w = direct_word(TL_EtoRQSBD, (c1 - 0xA1) * 94 + (c2 - 0xA1));
    }
    put_word(o, w ? w : MISSING_RQ);
    return 4;
}

// Class 2 and its neighbours: a plane 1 code from RQtoEP1.
bool rq_plane1(Out& o, unsigned b, unsigned t) {
    unsigned w = direct_word(TL_RQtoEP1, (b - 0x8C) * 188 + counted(t));
    if (w == 0) return false;
    put_word(o, w);
    return true;
}

// Class 3 and its neighbours: a plane 2 code from RQtoEP2.
bool rq_plane2(Out& o, unsigned b, unsigned t) {
    unsigned w = direct_word(TL_RQtoEP2, (b - 0xA9) * 188 + counted(t));
    if (w == 0) return false;
    put2(o, 0x8E, 0xA2);
    put_word(o, w);
    return true;
}

long rq62_euctw_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    unsigned b = p[0];
    if (b < 0x80) return copy_ascii(p, n, o);
    if (b == 0x80 || (b >= 0xD2 && b <= 0xDA) || b >= 0xFC) return STEP_BAD;
    if (n < 2) return STEP_NEED;
    unsigned t = p[1];
    if (!rq_trail(t)) return STEP_BAD;
    // Five characters of plane 13.
    static constexpr struct {
        unsigned char f, t, c2;
    } plane13[] = {{0xA0, 0x9C, 0xC7}, {0xA9, 0x4A, 0xC8}, {0xB3, 0xB7, 0xC9}, {0xBA, 0xA3, 0xCA}, {0xBA, 0xB3, 0xCB}};
    if (b == 0xA0 || b == 0xA9 || b == 0xB3 || b == 0xBA) {
        for (const auto& s : plane13)
            if (s.f == b && s.t == t) {
                put2(o, 0x8E, 0xAD);
                put2(o, 0xA4, s.c2);
                return 2;
            }
    }
    if (b <= 0x8B) {  // class 1: two EUC codes per entry
        if (b == 0x8B && t > 0x61) return STEP_BAD;
        long row = static_cast<long>(b) - 0x82 + (b < 0x85 ? 1 : 0);
        size_t e = static_cast<size_t>(row * 188 + counted(t)) * 2;
        unsigned w1 = direct_word(TL_RQtoEUC, e), w2 = direct_word(TL_RQtoEUC, e + 1);
        if (w1 == 0 && w2 == 0) return STEP_BAD;
        if (w1) put_word(o, w1);
        if (w2 && b != 0x85)
            put_word(o, w2);
        else
            put2(o, 0xA3, 0xAB);
        return 2;
    }
    if (b <= 0xA8) {  // class 2 (8C-9F, A1-A8) and A0
        if (b == 0xA8 && t >= 0xCA) return STEP_BAD;
        return rq_plane1(o, b, t) ? 2 : STEP_BAD;
    }
    if (b <= 0xD1) {  // class 3 (AA-D1) and A9, B3, BA
        if (b == 0xD1 && t >= 0xC5) return STEP_BAD;
        return rq_plane2(o, b, t) ? 2 : STEP_BAD;
    }
    // Class 4 (DB-FB): the user-defined area, plane 12 by arithmetic.
    unsigned m = (b * 188 + counted(t) + 0x5F2C) & 0xFFFF;
    put2(o, 0x8E, 0xAC);
    put2(o, (m / 94 - 0x5F) & 0xFF, (m % 94 - 0x5F) & 0xFF);
    return 2;
}

}  // namespace

int rq62_to_euctw(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive<rq62_euctw_step>(in, out, carry, converted_length);
}

int euctw_to_rq62(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive<euctw_rq62_step>(in, out, carry, converted_length);
}
