// Shift-JIS (code page 932) <-> EUC Japanese. The JIS X 0208 rows move by
// arithmetic; the code page's own rows (NEC row 13, the IBM extensions,
// duplicates) go through the .CNV tables.
#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/jisarith.h"

using namespace dbcs;

namespace {

// Second byte of a Shift-JIS double-byte character.
bool sjis_trail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }
bool euc_byte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// The EUC lead e1 (of the odd row) and trail for Shift-JIS trail t.
inline void euc_trail(unsigned t, unsigned& e1, unsigned& e2) {
    unsigned v = kSjisTrail[t];
    e1 = (e1 + (v >> 8)) & 0xFF;
    e2 = v & 0xFF;
}

// The Shift-JIS trail byte for an EUC (or JIS) row byte and cell.
inline unsigned sjis_trail_of(unsigned row_byte, unsigned cell) { return kEucTrail[row_byte & 1][cell]; }

// What the fast loops look up, made from the arithmetic and the pair
// tables, so that a character costs one load; the rows are made as text
// reaches them and forgotten when the tables change. Entries that no lead
// can reach stay zero. Only the transfer's worker converts.
struct Fast {
    unsigned generation = ~0u;
    LazyTable sjis;   // Shift-JIS lead (81-9F, E0-FC) and trail -> EUC
    LazyTable euc;    // EUC A1-FE x A1-FE -> Shift-JIS
    Two single[256];  // a Shift-JIS byte 80-FF that is no lead -> SS2 and its EUC byte
};
Fast fast;

// 81-9F and E0-FC, in one compare.
inline bool sjis_lead(unsigned b) { return ((b ^ 0x20) - 0xA1) < 0x3C; }

const Fast& fast_tables() {
    if (fast.generation == tl_generation) return fast;
    static constexpr unsigned char special[5] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4};  // 80, A0, FD, FE, FF
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        Two& v = fast.single[b];
        v = Two{};
        if (sjis_lead(b)) continue;
        v = two(0x8E, b >= 0xA1 && b <= 0xDF ? b : special[b == 0x80 ? 0 : b == 0xA0 ? 1 : b - 0xFB]);
    }
    fast.sjis.clear();
    fast.euc.clear();
    fast.generation = tl_generation;
    return fast;
}

// The two-byte EUC result of Shift-JIS lead f (81-9F, E0-FC) and trail
// t; zero where the careful loop decides.
Two sjis_cell(unsigned f, unsigned t) {
    if (!sjis_trail(t)) return Two{};
    unsigned char mf, mt;
    ChangebyTable(TL_CP932toSJIS, f << 8 | t, mf, mt);
    if (mf >= 0xF0) return Two{};  // three bytes or a direct table: not here
    unsigned e1 = kSjisLead[mf], e2;
    euc_trail(mt, e1, e2);
    return two(e1, e2);
}

// The Shift-JIS result of EUC lead b (A1-FE) and trail c; zero for a
// trail outside A1-FE.
Two euc_cell(unsigned b, unsigned c) {
    if (!euc_byte(c)) return Two{};
    if (b == 0xF4 && c > 0xA6) return two(0xFC, 0xFC);  // past the last character of row 84
    unsigned s1 = b >= 0xF5 ? ((b - 0xF5) >> 1) + 0xF0 : kEucLead[b];
    unsigned char f, t;
    ChangebyTable(TL_SJIStoCP932, s1 << 8 | sjis_trail_of(b, c), f, t);
    return two(f, t);
}

// Out of line, so that the step's loops keep their registers.
[[gnu::noinline]] void make_sjis_row(unsigned f) {
    fast.sjis.make(f, [f](unsigned t) { return sjis_cell(f, t); });
}
[[gnu::noinline]] void make_euc_row(unsigned b) {
    fast.euc.make(b, [b](unsigned c) { return euc_cell(b, c); });
}

// The fast loops: ASCII a word at a time, the other characters by one
// look-up each, stopping at the first one the tables leave to the careful
// loop.
size_t sjis_eucjp_fast(const Fast& ft, const unsigned char* p, size_t n, unsigned char*& w, const unsigned char* wlim) {
    return fast_loop(p, n, w, wlim, [&ft](const unsigned char*& q, unsigned char*& o) {
        unsigned b = q[0];
        if (sjis_lead(b)) {
            Two v = ft.sjis.cells[cell(q)];
            if (v.b[0] == 0) return false;
            o = put_two(o, v);
            q += 2;
        } else if (b < 0x80) {
            size_t r = ascii_run8(q, o);
            q += r;
            o += r;
        } else {
            o = put_two(o, ft.single[b]);
            ++q;
        }
        return true;
    });
}

size_t eucjp_sjis_fast(const Fast& ft, const unsigned char* p, size_t n, unsigned char*& w, const unsigned char* wlim) {
    return fast_loop(p, n, w, wlim, [&ft](const unsigned char*& q, unsigned char*& o) {
        unsigned b = q[0];
        if (b < 0x80) {
            size_t r = ascii_run8(q, o);
            q += r;
            o += r;
        } else if (b >= 0xA1) {  // FF's row is zero
            Two v = ft.euc.cells[cell(q)];
            if (v.b[0] == 0) return false;
            o = put_two(o, v);
            q += 2;
        } else if (b == 0x8E && q[1] - 0xA1u <= 0xDF - 0xA1) {  // SS2 katakana
            *o++ = q[1];
            q += 2;
        } else {
            return false;
        }
        return true;
    });
}

// Each step converts a run of characters while three more output bytes
// fit; it stops before an incomplete or rejected character, which the
// next call then reports (STEP_NEED, STEP_BAD) as the first one.
#define STOP(code)             \
    {                          \
        if (k == 0) return code; \
        break;                 \
    }

long sjis_eucjp_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    static constexpr unsigned char special[5] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4};  // 80, A0, FD, FE, FF
    const Fast& ft = fast_tables();
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(3);
    unsigned char* const fast_lim = o.limit(FAST_ROOM);
    size_t k = 0;
    while (k < n && w <= lim) {
        k += sjis_eucjp_fast(ft, p + k, n - k, w, fast_lim);
        if (k >= n || w > lim) break;
        unsigned b = p[k];
        if (b < 0x80) {
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
            w[0] = 0x8E;
            w[1] = static_cast<unsigned char>(b);
            w += 2;
            ++k;
            continue;
        }
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) {  // the code page's other single bytes
            w[0] = 0x8E;
            w[1] = special[b == 0x80 ? 0 : b == 0xA0 ? 1 : b - 0xFB];
            w += 2;
            ++k;
            continue;
        }
        if (k + 1 >= n) STOP(STEP_NEED);
        unsigned t0 = p[k + 1];
        if (t0 >= 0x40 && t0 <= 0xFC) {
            if (!ft.sjis.made[b]) make_sjis_row(b);
            Two v = ft.sjis.cells[cell_of(b, t0)];
            if (v.b[0] != 0) {
                w = put_two(w, v);
                k += 2;
                continue;
            }
        }
        if (!sjis_trail(t0)) STOP(STEP_BAD);
        unsigned char mf, mt;
        pair_lookup(TL_CP932toSJIS, b << 8 | t0, mf, mt);
        unsigned f = mf;
        unsigned e1, e2;
        if (f < 0xF0) {
            e1 = kSjisLead[f];
            euc_trail(mt, e1, e2);
        } else if (f <= 0xF4) {  // user-defined rows 85-94
            e1 = (f - 0xF0) * 2 + 0xF5;
            euc_trail(mt, e1, e2);
        } else if (f <= 0xF9) {  // user-defined rows of JIS X 0212's plane
            e1 = (f - 0xF5) * 2 + 0xF5;
            euc_trail(mt, e1, e2);
            *w++ = 0x8F;
        } else {  // IBM extensions FA-FC
            unsigned tp = mt >= 0x80 ? mt - 1u : mt;
            long idx = static_cast<long>(f - 0xFA) * 188 + (static_cast<long>(tp) - 0x40);
            unsigned v = f <= 0xFC && idx >= 0 ? direct_word(TL_ZYMSEL_932toEUC, static_cast<size_t>(idx)) : 0;
            if (v == 0) STOP(STEP_BAD);
            *w++ = 0x8F;
            e1 = v >> 8;
            e2 = v & 0xFF;
        }
        w[0] = static_cast<unsigned char>(e1);
        w[1] = static_cast<unsigned char>(e2);
        w += 2;
        k += 2;
    }
    o.set(w);
    return static_cast<long>(k);
}

long eucjp_sjis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry&) {
    static constexpr unsigned char special[5] = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};  // SS2 E0-E4
    const Fast& ft = fast_tables();
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(2);
    unsigned char* const fast_lim = o.limit(FAST_ROOM);
    size_t k = 0;
    while (k < n && w <= lim) {
        k += eucjp_sjis_fast(ft, p + k, n - k, w, fast_lim);
        if (k >= n || w > lim) break;
        unsigned b = p[k];
        if (b < 0x80) {
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        unsigned f, t;
        if (euc_byte(b)) {
            if (k + 1 >= n) STOP(STEP_NEED);
            unsigned s = p[k + 1];
            if (!euc_byte(s)) STOP(STEP_BAD);
            if (!ft.euc.made[b]) make_euc_row(b);
            w = put_two(w, ft.euc.cells[cell_of(b, s)]);
            k += 2;
            continue;
        }
        if (b == 0x8E) {  // SS2: JIS X 0201 katakana
            if (k + 1 >= n) STOP(STEP_NEED);
            unsigned s = p[k + 1];
            if (!euc_byte(s)) STOP(STEP_BAD);
            *w++ = s <= 0xDF ? static_cast<unsigned char>(s) : s <= 0xE4 ? special[s - 0xE0] : 0x1A;
            k += 2;
            continue;
        }
        if (b != 0x8F) STOP(STEP_BAD);  // 80-8D, 90-A0, FF
        // SS3: JIS X 0212 and the extension rows.
        if (k + 1 < n && !euc_byte(p[k + 1])) STOP(STEP_BAD);
        if (k + 2 >= n) STOP(STEP_NEED);
        unsigned x = p[k + 1], y = p[k + 2];
        if (!euc_byte(y)) STOP(STEP_BAD);
        if (x >= 0xF5) {  // user-defined, by arithmetic
            f = ((x - 0xF5) >> 1) + 0xF5;
            t = sjis_trail_of(x, y);
        } else if (x == 0xF3 || x == 0xF4) {
            unsigned v = direct_word(TL_ZYMSEL_EUCto932, (x - 0xF3) * 94 + (y - 0xA1));
            if (v == 0) v = 0xFCFC;
            f = v >> 8;
            t = v & 0xFF;
        } else {
            unsigned char mf, mt;
            if (!pair_lookup(TL_ZYMSEL0212_EUCto932, x << 8 | y, mf, mt)) mf = mt = 0xFC;
            f = mf;
            t = mt;
        }
        w[0] = static_cast<unsigned char>(f);
        w[1] = static_cast<unsigned char>(t);
        w += 2;
        k += 3;
    }
    o.set(w);
    return static_cast<long>(k);
}

#undef STOP

}  // namespace

int sjis_to_eucjp(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive<sjis_eucjp_step>(in, out, carry, converted_length);
}

int eucjp_to_sjis(std::span<const unsigned char> in, ConvBuffer& out, ConversionCarry& carry,
                  size_t& converted_length) {
    return drive<eucjp_sjis_step>(in, out, carry, converted_length);
}
