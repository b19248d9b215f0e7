// Table look-ups and output growth for the converters.
#include <cstdlib>
#include <cstring>

#include "ftp/dbcs/convut.h"
#include "ftp/dbcs/dbcs.h"

// Answers the converters' code look-ups from the loaded tables and grows their output buffer. A
// pair look-up tests a per-slot bitmap of source codes and runs a binary search only when the code
// is marked; a direct look-up just indexes the slot. The bitmaps are shared state, rebuilt on the
// first look-up after tl_generation changes, so new table data under an old generation would be
// searched through stale bits.
void* (*conv_realloc)(void* p, size_t size) = std::realloc;

bool expand_outbuf(ConvBuffer& out) {
    void* p = conv_realloc(out.data, out.size + 2048);
    if (!p) {
        // A failed realloc leaves the old block allocated, so it is freed before the pointer is
        // dropped.
        std::free(out.data);
        out.data = nullptr;
        out.size = 0;
        return false;
    }
    out.data = static_cast<unsigned char*>(p);
    out.size += 2048;
    return true;
}

dbcs::PairIndex dbcs::pair_index[TL_SLOTS];

namespace {

using dbcs::PairIndex;
using dbcs::pair_index;

const PairIndex& index_of(int slot) {
    PairIndex& x = pair_index[slot];
    if (x.generation != tl_generation) {
        std::memset(x.bits, 0, sizeof x.bits);
        const TableSlot& t = tl[slot];
        // Source 8A66 sets bit 38 of word 553. With 5 words in the slot, i takes 0 and 2 and the
        // last word is ignored.
        for (size_t i = 0; t.data && i + 1 < t.count; i += 2) x.bits[t.data[i] >> 6] |= uint64_t{1} << (t.data[i] & 63);
        x.generation = tl_generation;
    }
    return x;
}

}  // namespace

int ChangebyTable(int slot, unsigned code, unsigned char& first, unsigned char& second) {
    // Filled in first, so that every return of 0 below leaves the code's own bytes.
    first = static_cast<unsigned char>(code >> 8);
    second = static_cast<unsigned char>(code);
    code &= 0xFFFF;
    const PairIndex& x = index_of(slot);
    if (!(x.bits[code >> 6] >> (code & 63) & 1)) return 0;
    const TableSlot& t = tl[slot];
    // n/2 (source, target) pairs sorted by source; an odd last word is no pair.
    size_t lo = 0, hi = t.count / 2;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        unsigned src = t.data[2 * mid];
        if (src == code) {
            unsigned w = t.data[2 * mid + 1];
            // A zero target is a missing entry, never the text 00 00.
            if (w == 0) return 0;
            first = static_cast<unsigned char>(w >> 8);
            second = static_cast<unsigned char>(w);
            return 1;
        }
        if (src < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

unsigned direct_word(int slot, size_t index) {
    const TableSlot& t = tl[slot];
    if (!t.data || index >= t.count) return 0;
    return t.data[index];
}

int conversion_flush(ConversionCarry& carry, ConvBuffer& out, size_t& converted_length) {
    converted_length = 0;
    while (out.size < carry.have)
        if (!expand_outbuf(out)) return CONV_NOMEM;
    // Written from the start of out, over whatever an earlier conversion left there.
    std::memcpy(out.data, carry.bytes, carry.have);
    converted_length = carry.have;
    carry.have = 0;
    return CONV_DONE;
}
