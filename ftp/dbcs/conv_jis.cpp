// Shift-JIS (code page 932) <-> 7-bit JIS (ISO-2022-JP style, RFC 1468,
// with ESC ( I for half-width katakana). The escape sequences are the ones
// DBCSCONV.INI configures; the shift state lives in the carry.
#include <bit>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"
#include "ftp/dbcs/jisarith.h"

using namespace dbcs;

namespace {

constexpr unsigned char ESC = 0x1B;

bool edition78() { return jistype[0] == '7' && jistype[1] == '8'; }

// Controls pass in any shift state, except the line ends: RFC 1468 has a
// line end in ASCII, so CR and LF return to it first.
bool passes_shifted(unsigned b) { return (b < 0x20 && b != '\n' && b != '\r') || b == 0x7F; }

// The escape sequence for state `to`, written at w when the state changes.
unsigned char* shift_to(unsigned char* w, ConversionCarry& c, uint8_t to) {
    if (c.shift == to) return w;
    const char* s = to == SHIFT_ASCII ? kanjiout : to == SHIFT_KANA ? kanain : kanjiin;
    size_t k = std::strlen(s);
    std::memcpy(w, s, k);
    c.shift = to;
    return w + k;
}

}  // namespace

size_t sjis_to_jis_end(ConversionCarry& carry, unsigned char* out) {
    return static_cast<size_t>(shift_to(out, carry, SHIFT_ASCII) - out);
}

namespace {

// What the fast loops look up, indexed by cell(): a Shift-JIS lead and
// trail -> the 7-bit JIS pair, a JIS row and cell -> Shift-JIS. A zero
// first byte leaves the code to the careful loop. The rows are made as
// text reaches them and forgotten when the tables or the edition change.
// Only the transfer's worker converts.
struct Fast {
    unsigned generation = ~0u;
    bool ed78 = false;
    LazyTable to_jis;
    LazyTable to_sjis;
    // JIS rows 21-78 go to Shift-JIS by the arithmetic alone: no pair
    // table changes their codes.
    bool arithmetic = false;
};
Fast fast;

// 81-9F and E0-FC, in one compare.
inline bool sjis_lead(unsigned b) { return ((b ^ 0x20) - 0xA1) < 0x3C; }

// The kanji pair for Shift-JIS f t (a lead and a trail) when it has one.
bool jis_pair(unsigned f, unsigned t, bool ed78, unsigned& j1, unsigned& j2);
// The Shift-JIS code for JIS row b and cell j2 (21-7E) when it has one.
bool sjis_pair(unsigned b, unsigned j2, bool ed78, unsigned char& f, unsigned char& t);

const Fast& fast_tables() {
    const bool ed78 = edition78();
    if (fast.generation == tl_generation && fast.ed78 == ed78) return fast;
    fast.to_jis.clear();
    fast.to_sjis.clear();
    fast.generation = tl_generation;
    fast.ed78 = ed78;
    fast.arithmetic = ed78 || !tl[TL_SJIStoCP932].data || tl[TL_SJIStoCP932].count < 2;
    return fast;
}

// Makes the fast tables' rows for Shift-JIS lead f and JIS row b; out of
// line, so that the step's loops keep their registers.
[[gnu::noinline]] void make_jis_row(unsigned f, bool ed78) {
    fast.to_jis.make(f, [f, ed78](unsigned t) {
        unsigned j1, j2;
        return jis_pair(f, t, ed78, j1, j2) ? two(j1 & 0x7F, j2 & 0x7F) : Two{};
    });
}
[[gnu::noinline]] void make_sjis_row(unsigned b, bool ed78) {
    fast.to_sjis.make(b, [b, ed78](unsigned c) {
        unsigned char f, t;
        return c >= 0x21 && c <= 0x7E && sjis_pair(b, c, ed78, f, t) ? two(f, t) : Two{};
    });
}

bool jis_pair(unsigned f, unsigned t, bool ed78, unsigned& j1, unsigned& j2) {
    if (t < 0x40 || t > 0xFC || t == 0x7F) return false;
    if (!ed78 || f >= 0xF0) {
        unsigned char mf, mt;
        pair_lookup(TL_CP932toSJIS, f << 8 | t, mf, mt);
        f = mf;
        t = mt;
    }
    if ((f >= 0x81 && f <= 0x9F) || (f >= 0xE0 && f <= 0xEF)) {
        // JIS is EUC without the top bits.
        unsigned v = kSjisTrail[t];
        j1 = kSjisLead[f] + (v >> 8);
        j2 = v;
        return true;
    }
    if (f >= 0xFA && f <= 0xFC) {  // IBM extensions
        unsigned tp = t >= 0x80 ? t - 1 : t;
        long idx = static_cast<long>(f - 0xFA) * 188 + (static_cast<long>(tp) - 0x40);
        unsigned v = idx >= 0 ? direct_word(TL_ZYMSEL_PCtoUDC, static_cast<size_t>(idx)) : 0;
        if (v == 0) return false;
        j1 = v >> 8;
        j2 = v & 0xFF;
        return true;
    }
    // F0-F9, the user-defined area: its arithmetic lands on rows of
    // standard kanji (F0 40 would read as 65 21), so it has no form here.
    return false;
}

bool sjis_pair(unsigned b, unsigned j2, bool ed78, unsigned char& f, unsigned char& t) {
    if (b > 0x78) {  // rows 79-7E: the IBM extensions
        unsigned v = direct_word(TL_ZYMSEL_UDCtoPC, (b - 0x79) * 94 + (j2 - 0x21));
        if (v == 0) return false;
        f = static_cast<unsigned char>(v >> 8);
        t = static_cast<unsigned char>(v);
        return true;
    }
    unsigned s2 = kEucTrail[b & 1][j2];
    unsigned s1 = kEucLead[b | 0x80];
    f = static_cast<unsigned char>(s1);
    t = static_cast<unsigned char>(s2);
    if (!ed78) pair_lookup(TL_SJIStoCP932, s1 << 8 | s2, f, t);
    return true;
}

// The three sequences written when the shift state changes, padded so
// that one 8-byte copy writes any of them.
struct ShiftSeqs {
    unsigned char s[3][8];
    uint8_t len[3];
    ShiftSeqs() {
        const char* src[3] = {kanjiout, kanain, kanjiin};  // by SHIFT_*
        for (int i = 0; i < 3; ++i) {
            std::memset(s[i], 0, sizeof s[i]);
            len[i] = static_cast<uint8_t>(std::strlen(src[i]));
            std::memcpy(s[i], src[i], len[i]);
        }
    }
    unsigned char* to(unsigned char* w, uint8_t& shift, uint8_t state) const {
        std::memcpy(w, s[state], 8);
        shift = state;
        return w + len[state];
    }
};

// The fast loop of sjis_to_jis.
size_t sjis_jis_fast(const Fast& ft, const ShiftSeqs& seq, const unsigned char* p, size_t n, unsigned char*& w,
                     const unsigned char* wlim, ConversionCarry& c) {
    uint8_t shift = c.shift;
    size_t k = fast_loop(p, n, w, wlim, [&](const unsigned char*& q, unsigned char*& o) {
        unsigned b = q[0];
        if (b < 0x80) {
            if (shift != SHIFT_ASCII) {
                if (passes_shifted(b)) {
                    *o++ = static_cast<unsigned char>(b);
                    ++q;
                    return true;
                }
                o = seq.to(o, shift, SHIFT_ASCII);
            }
            size_t r = ascii_run8(q, o);
            q += r;
            o += r;
        } else if (sjis_lead(b)) {
            Two v = ft.to_jis.cells[cell(q)];
            if (v.b[0] == 0) return false;
            if (shift != SHIFT_KANJI) o = seq.to(o, shift, SHIFT_KANJI);
            o = put_two(o, v);
            q += 2;
        } else if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
            if (shift != SHIFT_KANA) o = seq.to(o, shift, SHIFT_KANA);
            *o++ = static_cast<unsigned char>(b & 0x7F);
            ++q;
        } else {  // 80, A0, FD-FF pass as they are
            *o++ = static_cast<unsigned char>(b);
            ++q;
        }
        return true;
    });
    c.shift = shift;
    return k;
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
    const Fast& ft = fast_tables();
    const ShiftSeqs seq;
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(8);  // a sequence of up to 5 bytes and a kanji
    unsigned char* const fast_lim = o.limit(FAST_ROOM);
    size_t k = 0;
    while (k < n && w <= lim) {
        k += sjis_jis_fast(ft, seq, p + k, n - k, w, fast_lim, c);
        if (k >= n || w > lim) break;
        unsigned b = p[k];
        if (b < 0x80) {
            if (!passes_shifted(b)) w = shift_to(w, c, SHIFT_ASCII);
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
        if (!ft.to_jis.made[b]) make_jis_row(b, ed78);
        unsigned j1, j2;
        if (!jis_pair(b, p[k + 1], ed78, j1, j2)) STOP(STEP_BAD);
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

// The sequences read after ESC, in the order they are tried: the
// configured ones, then the designations read as a return to ASCII or a
// start of kanji.
struct Escapes {
    struct Seq {
        unsigned char s[6];
        size_t len;
        uint8_t to;
        uint64_t word = 0, mask = 0;  // s and its length as an 8-byte load sees them
    };
    Seq seqs[7] = {};
    Escapes() {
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
        for (Seq& q : seqs) {
            static const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            std::memcpy(&q.word, q.s, q.len);
            std::memcpy(&q.mask, ones, q.len);
        }
    }
    // read() where at least 8 bytes follow p: one load and a compare per
    // sequence (none is longer than 5 bytes, so none can be cut short).
    long read8(const unsigned char* p, uint8_t& shift) const {
        uint64_t x;
        std::memcpy(&x, p, 8);
        for (const Seq& q : seqs) {
            if (q.len != 0 && (x & q.mask) == q.word) {
                shift = q.to;
                return static_cast<long>(q.len);
            }
        }
        return NONE;
    }
    static constexpr long NONE = -2;
    // An ESC at p[0]: the length of the sequence there, with shift set to
    // its state; STEP_NEED when p[0..n) may be the start of one; NONE when
    // no sequence starts here (the ESC is data).
    long read(const unsigned char* p, size_t n, uint8_t& shift) const {
        for (const Seq& q : seqs) {
            int m = match(p, n, q.s, q.len);
            if (m == 0) return STEP_NEED;
            if (m == 1) {
                shift = q.to;
                return static_cast<long>(q.len);
            }
        }
        return NONE;
    }
};

// An ESC at p[0]: the bytes consumed and the new state, STEP_NEED, or 1
// with the state unchanged when no sequence starts here (the ESC is data).
long jis_escape(const Escapes& esc, const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    long r = esc.read(p, n, c.shift);
    if (r != Escapes::NONE) return r;
    put1(o, ESC);
    return 1;
}

// One character or run of the fast loop of jis_to_sjis at q, with at
// least 8 bytes of input left (q <= qlim) and 16 of output free (o <=
// wlim); false leaves it to the careful loop.
inline bool jis_sjis_one(const Fast& ft, const Escapes& esc, const unsigned char*& q, const unsigned char* qlim,
                         unsigned char*& o, const unsigned char* wlim, uint8_t& shift) {
    unsigned b = q[0];
    if (b == ESC) {
        // At least FAST_IN (8) bytes are left, more than any sequence
        // has, so the answer is never "need more".
        long r = esc.read8(q, shift);
        if (r == Escapes::NONE) {
            *o++ = ESC;
            ++q;
        } else {
            q += r;
        }
    } else if (shift == SHIFT_ASCII) {  // everything but ESC passes
        size_t r = no_esc_run8(q, o);
        q += r;
        o += r;
    } else if (b >= 0x80 || b <= 0x20 || b == 0x7F) {
        *o++ = static_cast<unsigned char>(b);
        ++q;
    } else if (shift == SHIFT_KANA) {
        if (b >= 0x60) return false;
        do {  // a run of kana, to the first byte outside 21-5F
            *o++ = static_cast<unsigned char>(b | 0x80);
            ++q;
            if (q > qlim || o > wlim) break;
            b = q[0];
        } while (b > 0x20 && b < 0x60);
    } else {
        // A run of kanji in one go: a pair the table has no answer for
        // (a control, ESC, a row not made yet) ends it.
        Two v = ft.to_sjis.cells[cell(q)];
        if (v.b[0] == 0) return false;
        do {
            o = put_two(o, v);
            q += 2;
            if (q > qlim || o > wlim) break;
            v = ft.to_sjis.cells[cell(q)];
        } while (v.b[0] != 0);
    }
    return true;
}

// --- sixteen bytes at a time -------------------------------------------------
// Text as it usually comes, short runs between 3-byte escapes, taken a
// 16-byte window at a time with nothing that depends on the run's state
// or length decided by a branch: the window is converted as ASCII, kana
// and kanji alike and the state picks the result; the first ESC ends the
// run, and its sequence, found by one compare, sets the next state. Text
// the window cannot take (a control inside kanji, a row not made yet, a
// rejected or unknown sequence) goes through jis_sjis_one.
constexpr size_t LANE = 16;
// The window and the two bytes after an ESC at its end, and jis_sjis_one's 8.
constexpr size_t WINDOW_IN = 24;

// The sequences as the window reads them: every one ESC x y, the word x y
// a 16-bit load after the ESC gives, in the order they are tried.
struct Escapes3 {
    bool usable = true;     // every configured sequence is 3 bytes (or empty)
    uint16_t word[8] = {};  // lanes not in use (lane 7 among them) are masked off
    unsigned live = 0;      // the mask bits (two per lane) of the lanes in use
    uint8_t to[9] = {};     // by lane; to[8] is read when no lane matched
    explicit Escapes3(const Escapes& e) {
        for (unsigned i = 0; i < std::size(e.seqs); ++i) {
            const Escapes::Seq& q = e.seqs[i];
            if (q.len == 0 || q.s[0] != ESC) continue;  // never read: sequences start at an ESC
            if (q.len != 3) usable = false;
            word[i] = static_cast<uint16_t>(q.s[1] | q.s[2] << 8);
            to[i] = q.to;
            live |= 3u << (2 * i);
        }
    }
    // The first sequence whose x y is at p, as its lane times 2; 16 when none.
    unsigned find(const unsigned char* p) const {
        uint16_t x;
        std::memcpy(&x, p, 2);
#if defined(__SSE2__)
        __m128i words;
        std::memcpy(&words, word, sizeof words);
        const __m128i eq = _mm_cmpeq_epi16(_mm_set1_epi16(static_cast<short>(x)), words);
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(eq));
        return static_cast<unsigned>(std::countr_zero((m & live) | 0x10000u));
#else
        for (unsigned i = 0; i < 8; ++i)
            if ((live >> (2 * i) & 1) && word[i] == x) return 2 * i;
        return 16;
#endif
    }
};

#if defined(__SSE2__)
// Bytes in lo..hi: moved so that the range starts at -128, one signed compare.
inline __m128i in_range(__m128i v, unsigned lo, unsigned hi) {
    const __m128i x = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 + hi - lo + 1)));
}
inline unsigned mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
#endif

// The window at q converted for each state into w[0..16); returns the
// run's length in it (to the first ESC, 16 when none) and sets bad
// non-zero when the bytes before that are not all of the state's kind.
// Kanji comes from the JIS X 0208 arithmetic, for rows 21-78 only (79-7E
// are the IBM extensions, from their table).
inline unsigned window(const unsigned char* q, unsigned char* w, uint8_t shift, unsigned& bad) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned esc = mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(ESC))));
    const unsigned not_kana = mask16(in_range(v, 0x60, 0x7E));
    const unsigned not_kanji =
        (~mask16(in_range(v, 0x21, 0x7E)) & 0xFFFF) | (mask16(in_range(v, 0x79, 0x7E)) & 0x5555);
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i kana = _mm_or_si128(v, _mm_and_si128(in_range(v, 0x21, 0x5F), top));
    // Each 16-bit lane a pair: the row in the low byte, the cell in the high.
    const __m128i lo = _mm_set1_epi16(0xFF);
    const __m128i row = _mm_and_si128(v, lo);
    const __m128i cel = _mm_srli_epi16(v, 8);
    // Lead: (row - 21) / 2 + 81, and 40 more from row 5F.
    __m128i s1 = _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(row, _mm_set1_epi16(0x21)), 1), _mm_set1_epi16(0x81));
    s1 = _mm_add_epi16(s1, _mm_and_si128(_mm_cmpgt_epi16(row, _mm_set1_epi16(0x5E)), _mm_set1_epi16(0x40)));
    // Trail: odd rows cell + 1F (one more from 60, past 7F), even rows cell + 7E.
    const __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(row, _mm_set1_epi16(1)), _mm_set1_epi16(1));
    const __m128i s2_odd = _mm_sub_epi16(_mm_add_epi16(cel, _mm_set1_epi16(0x1F)),
                                         _mm_cmpgt_epi16(cel, _mm_set1_epi16(0x5F)));
    const __m128i s2_even = _mm_add_epi16(cel, _mm_set1_epi16(0x7E));
    const __m128i s2 = _mm_or_si128(_mm_and_si128(odd, s2_odd), _mm_andnot_si128(odd, s2_even));
    const __m128i kj = _mm_or_si128(_mm_and_si128(s1, lo), _mm_slli_epi16(s2, 8));
    const __m128i is_kana = _mm_set1_epi8(static_cast<char>(-(shift == SHIFT_KANA)));
    const __m128i is_kanji = _mm_set1_epi8(static_cast<char>(-(shift == SHIFT_KANJI)));
    __m128i out = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(is_kana, is_kanji), v), _mm_and_si128(is_kana, kana));
    out = _mm_or_si128(out, _mm_and_si128(is_kanji, kj));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), out);
#else
    unsigned esc = 0, not_kana = 0, not_kanji = 0;
    for (unsigned i = 0; i < LANE; ++i) {
        unsigned b = q[i];
        esc |= unsigned{b == ESC} << i;
        not_kana |= unsigned{b >= 0x60 && b <= 0x7E} << i;
        not_kanji |= unsigned{b < 0x21 || b > 0x7E || (i % 2 == 0 && b > 0x78)} << i;
        unsigned out = b;
        if (shift == SHIFT_KANA && b > 0x20 && b < 0x60) out = b | 0x80;
        if (shift == SHIFT_KANJI) {
            unsigned r = q[i & ~1u], c = q[i | 1];
            out = i % 2 == 0 ? kEucLead[(r | 0x80) & 0xFF] : kEucTrail[r & 1][c];
        }
        w[i] = static_cast<unsigned char>(out);
    }
#endif
    const unsigned run = static_cast<unsigned>(std::countr_zero(esc | 0x10000u));
    const unsigned before = (1u << run) - 1;
    const unsigned kanji_bad = (not_kanji & before) | (run & 1);  // whole pairs of rows 21-78
    bad = ((not_kana & before) & -unsigned{shift == SHIFT_KANA}) | (kanji_bad & -unsigned{shift == SHIFT_KANJI});
    return run;
}

// The fast loop of jis_to_sjis.
size_t jis_sjis_fast(const Fast& ft, const Escapes& esc, const Escapes3& esc3, const unsigned char* p, size_t n,
                     unsigned char*& w, const unsigned char* wlim, ConversionCarry& c) {
    static_assert(FAST_IN >= 8, "read8 loads 8 bytes");
    static_assert(FAST_ROOM >= LANE, "a window stores 16 bytes");
    if (n < FAST_IN) return 0;
    uint8_t shift = c.shift;
    const unsigned char* q = p;
    const unsigned char* const qlim = p + (n - FAST_IN);
    const bool windows = n >= WINDOW_IN && esc3.usable && ft.arithmetic;
    const unsigned char* const window_lim = windows ? p + (n - WINDOW_IN) : p;
    unsigned char* o = w;
    while (q <= qlim && o <= wlim) {
        if (windows && q <= window_lim) {
            // Branch-free: which way a run ends is what text does not
            // let a predictor guess.
            unsigned bad;
            const unsigned run = window(q, o, shift, bad);
            const unsigned at_esc = run < LANE;
            const unsigned lane = esc3.find(q + run + 1);  // bytes 16 and 17 when no ESC
            if ((bad | (at_esc & (lane >> 4))) == 0) {
                const unsigned keep = at_esc - 1;  // all ones when the state stays
                q += run + 3 * at_esc;
                o += run;
                shift = static_cast<uint8_t>((shift & keep) | (esc3.to[lane >> 1] & ~keep));
                continue;
            }
        }
        if (!jis_sjis_one(ft, esc, q, qlim, o, wlim, shift)) break;
    }
    c.shift = shift;
    w = o;
    return static_cast<size_t>(q - p);
}

long jis_sjis_step(const unsigned char* p, size_t n, Out& o, ConversionCarry& c) {
    const bool ed78 = edition78();
    const Fast& ft = fast_tables();
    const Escapes esc;
    const Escapes3 esc3(esc);
    unsigned char* w = o.at();
    unsigned char* const lim = o.limit(2);
    unsigned char* const fast_lim = o.limit(FAST_ROOM);
    size_t k = 0;
    while (k < n && w <= lim) {
        k += jis_sjis_fast(ft, esc, esc3, p + k, n - k, w, fast_lim, c);
        if (k >= n || w > lim) break;
        unsigned b = p[k];
        if (b >= 0x80) {  // 8-bit bytes pass in any state
            *w++ = static_cast<unsigned char>(b);
            ++k;
            continue;
        }
        if (b == ESC) {
            if (k > 0) break;  // sequences are read at the start of a call
            o.set(w);
            return jis_escape(esc, p, n, o, c);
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
        if (!ft.to_sjis.made[b]) make_sjis_row(b, ed78);
        unsigned char f, t;
        if (!sjis_pair(b, j2, ed78, f, t)) STOP(STEP_BAD);
        w[0] = f;
        w[1] = t;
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
