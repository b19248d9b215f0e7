// What the six converters share: the loop that feeds a buffer to a
// per-character step, carrying a started character across buffers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "ftp/dbcs/convert.h"
#include "ftp/dbcs/dbcs.h"

namespace dbcs {

// A step's answer besides "consumed k > 0 bytes".
constexpr long STEP_NEED = 0;   // the bytes given end inside a character
constexpr long STEP_BAD = -1;   // rejected input

// Most bytes one step writes (a JIS kanji-in sequence of 5 and a kanji),
// kept free in the output before every step.
constexpr size_t STEP_ROOM = 16;

// The output being written: out.data[0..len).
struct Out {
    ConvBuffer& buf;
    size_t len = 0;

    // Room for STEP_ROOM more bytes; false when the buffer could not grow.
    bool reserve() {
        while (buf.size - len < STEP_ROOM)
            if (!expand_outbuf(buf)) return false;
        return true;
    }
    unsigned char* at() { return buf.data + len; }
    size_t room() const { return buf.size - len; }
    // The last position from which `need` more bytes still fit.
    unsigned char* limit(size_t need) { return buf.data + buf.size - need; }
    void set(unsigned char* w) { len = static_cast<size_t>(w - buf.data); }
};

// Which 16-bit codes a pair table has a source entry for, so that the
// binary search runs only for the few codes that have one. Rebuilt by
// ChangebyTable when the tables change (tl_generation); only the
// transfer's worker converts, and tables change between transfers.
struct PairIndex {
    unsigned generation = ~0u;
    uint64_t bits[65536 / 64];
};
extern PairIndex pair_index[TL_SLOTS];

// ChangebyTable with the common case, a code without an entry, inline.
inline int pair_lookup(int slot, unsigned code, unsigned char& first, unsigned char& second) {
    const PairIndex& x = pair_index[slot];
    if (x.generation == tl_generation && !(x.bits[code >> 6 & 1023] >> (code & 63) & 1)) {
        first = static_cast<unsigned char>(code >> 8);
        second = static_cast<unsigned char>(code);
        return 0;
    }
    return ChangebyTable(slot, code, first, second);
}

// A step: long step(const unsigned char* p, size_t n, Out& o, ConversionCarry& c)
// is called with n >= 1 bytes at p and at least STEP_ROOM bytes of room in
// o. It converts one character or a run of them, as far as o's room
// allows, returning the bytes consumed. When the first character at p is
// incomplete it returns STEP_NEED (n is then below the longest sequence,
// which fits the carry), when it is rejected STEP_BAD; a run stops before
// such a character and returns what it consumed.
using Step = long (*)(const unsigned char* p, size_t n, Out& o, ConversionCarry& c);

// Feeds `in` to `step`, carrying a started character across buffers.
template <Step step>
int drive(std::span<const unsigned char> in, ConvBuffer& buf, ConversionCarry& c, size_t& converted_length) {
    Out o{buf};
    converted_length = 0;
    const unsigned char* p = in.data();
    size_t n = in.size();
    // First the character begun in the previous buffer, completed a byte
    // at a time from this one. A step may take fewer bytes than are held
    // (an ESC that starts no sequence): the rest are tried again.
    while (c.have > 0) {
        if (!o.reserve()) return CONV_NOMEM;
        long r = step(c.bytes, c.have, o, c);
        if (r == STEP_BAD) {
            converted_length = o.len;
            return CONV_REJECTED;
        }
        if (r == STEP_NEED) {
            if (n == 0) {
                converted_length = o.len;
                return CONV_DONE;
            }
            c.bytes[c.have++] = *p++;
            --n;
            continue;
        }
        c.have = static_cast<uint8_t>(c.have - r);
        std::memmove(c.bytes, c.bytes + r, c.have);
    }
    while (n > 0) {
        if (!o.reserve()) return CONV_NOMEM;
        long r = step(p, n, o, c);
        if (r == STEP_BAD) {
            converted_length = o.len;
            return CONV_REJECTED;
        }
        if (r == STEP_NEED) {
            // n is below the longest sequence (5 bytes): it fits the carry.
            std::memcpy(c.bytes, p, n);
            c.have = static_cast<uint8_t>(n);
            break;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    converted_length = o.len;
    return CONV_DONE;
}

// Copies the run of bytes below 0x80 at p[0..n), as far as o's room allows;
// returns how many (at least 1 when p[0] < 0x80).
inline long copy_ascii(const unsigned char* p, size_t n, Out& o) {
    size_t lim = o.room() < n ? o.room() : n;
    size_t k = 0;
    unsigned char* d = o.at();
    while (k < lim && p[k] < 0x80) {
        d[k] = p[k];
        ++k;
    }
    o.len += k;
    return static_cast<long>(k);
}

// --- the run loops -----------------------------------------------------------
// Each step first runs a fast loop over the characters its tables answer
// in one look-up, while at least FAST_IN bytes of input are left and
// FAST_ROOM bytes of output are free, so that neither is checked per
// byte; the rest (ends of buffers, table misses, rejected input) goes
// through the step's careful loop, one character at a time.
constexpr size_t FAST_IN = 8;
constexpr size_t FAST_ROOM = 16;

// The frame of a fast loop: one(q, o) converts the character at q to o,
// moving both on, or returns false to leave it to the careful loop.
// Returns the bytes consumed from p[0..n) and moves w on.
template <class One>
inline size_t fast_loop(const unsigned char* p, size_t n, unsigned char*& w, const unsigned char* wlim, One one) {
    if (n < FAST_IN) return 0;
    const unsigned char* q = p;
    const unsigned char* const qlim = p + (n - FAST_IN);
    unsigned char* o = w;
    while (q <= qlim && o <= wlim && one(q, o)) {
    }
    w = o;
    return static_cast<size_t>(q - p);
}

// Two output bytes in the order they are written. In a fast table a zero
// first byte marks a code the fast loop leaves to the careful one.
struct Two {
    unsigned char b[2];
};
inline unsigned char* put_two(unsigned char* w, Two t) {
    std::memcpy(w, t.b, 2);
    return w + 2;
}
inline Two two(unsigned hi, unsigned lo) { return Two{{static_cast<unsigned char>(hi), static_cast<unsigned char>(lo)}}; }

// A fast table's index for the two bytes at q: the 16-bit word they make
// in memory, so that no byte swap comes between the load and the look-up.
inline unsigned cell(const unsigned char* q) {
    uint16_t v;
    std::memcpy(&v, q, 2);
    return v;
}
inline unsigned cell_of(unsigned first, unsigned second) {
    const unsigned char b[2] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second)};
    return cell(b);
}

// A fast table whose rows (one per first byte) are made when first
// needed: a row not made yet reads as zero, which leaves its codes to the
// careful loop, and the careful loop makes the row before it looks there.
// Making every row at once would cost more than a short transfer's
// conversion.
struct LazyTable {
    Two cells[65536];
    bool made[256];

    // Row `first` from value(second) for every second byte.
    template <class Value>
    void make(unsigned first, Value value) {
        if (made[first]) return;
        for (unsigned second = 0; second < 256; ++second) cells[cell_of(first, second)] = value(second);
        made[first] = true;
    }
    // Forgets every row (the tables they came from changed).
    void clear() {
        for (unsigned first = 0; first < 256; ++first) {
            if (!made[first]) continue;
            for (unsigned second = 0; second < 256; ++second) cells[cell_of(first, second)] = Two{};
            made[first] = false;
        }
    }
};

// Bytes before the first one marked (bit 7 set) in m, a word loaded from
// memory.
inline size_t unmarked_prefix(uint64_t m) {
    if (m == 0) return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<size_t>(std::countr_zero(m)) >> 3;
    else
        return static_cast<size_t>(std::countl_zero(m)) >> 3;
}

// Copies p[0..8) to w[0..8) and returns how many of them, from the
// first, are below 0x80: the run of ASCII text, moved a word at a time.
inline size_t ascii_run8(const unsigned char* p, unsigned char* w) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    std::memcpy(w, &x, 8);
    return unmarked_prefix(x & 0x8080808080808080ull);
}

// Copies p[0..8) to w[0..8) and returns how many of them come before the
// first ESC (1B).
inline size_t no_esc_run8(const unsigned char* p, unsigned char* w) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    std::memcpy(w, &x, 8);
    if constexpr (std::endian::native != std::endian::little) {
        size_t k = 0;
        while (k < 8 && p[k] != 0x1B) ++k;
        return k;
    }
    uint64_t y = x ^ 0x1B1B1B1B1B1B1B1Bull;  // a zero byte where p has ESC
    // The zero-byte test: a borrow can mark bytes after the first zero
    // byte, never before it, so the first mark is exact.
    return unmarked_prefix((y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull);
}

inline void put1(Out& o, unsigned b) { o.buf.data[o.len++] = static_cast<unsigned char>(b); }
inline void put2(Out& o, unsigned hi, unsigned lo) {
    o.buf.data[o.len] = static_cast<unsigned char>(hi);
    o.buf.data[o.len + 1] = static_cast<unsigned char>(lo);
    o.len += 2;
}
// A table word, high byte first.
inline void put_word(Out& o, unsigned w) { put2(o, w >> 8, w & 0xFF); }

}  // namespace dbcs
