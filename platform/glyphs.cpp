#include "platform/glyphs.h"

#include <algorithm>

namespace ntk {

// Generated at build time by codepage/glyph_gen.
extern const uint16_t kCp437Unicode[256];
extern const uint16_t kCp850Unicode[256];

namespace {
const uint16_t* table_for(uint16_t codepage) { return codepage == 850 ? kCp850Unicode : kCp437Unicode; }

// Bytes 0x80-0xFF by code point, for a binary search.
struct Reverse {
    uint16_t unicode[128];
    uint8_t byte[128];
};

Reverse reverse_of(const uint16_t* t) {
    Reverse r{};
    int order[128];
    for (int k = 0; k < 128; ++k) order[k] = k;
    std::stable_sort(order, order + 128, [t](int a, int b) { return t[0x80 + a] < t[0x80 + b]; });
    for (int k = 0; k < 128; ++k) {
        r.unicode[k] = t[0x80 + order[k]];
        r.byte[k] = static_cast<uint8_t>(0x80 + order[k]);
    }
    return r;
}

// Made at start (the code page tables are constant data): no guard per call.
const Reverse k437 = reverse_of(kCp437Unicode), k850 = reverse_of(kCp850Unicode);
}  // namespace

uint16_t glyph_unicode(uint16_t codepage, uint8_t b) { return table_for(codepage)[b]; }

int glyph_from_unicode(uint16_t codepage, uint32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    const Reverse& r = codepage == 850 ? k850 : k437;
    if (u > r.unicode[127]) return -1;
    // The first byte with the glyph, as a search from 0x80 up finds it.
    const uint16_t* at = std::lower_bound(r.unicode, r.unicode + 128, static_cast<uint16_t>(u));
    return at < r.unicode + 128 && *at == u ? r.byte[at - r.unicode] : -1;
}

size_t utf8_encode(uint32_t u, uint8_t out[4]) {
    if (u < 0x80) {
        out[0] = static_cast<uint8_t>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (u >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    // For example, U+2592 splits into 2, 0x16 and 0x12, giving E2 96 92.
    if (u < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (u >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | ((u >> 18) & 0x07));
    out[1] = static_cast<uint8_t>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (u & 0x3F));
    return 4;
}

size_t glyph_utf8(uint16_t codepage, uint8_t b, char out[3]) {
    // Sized for utf8_encode's four-byte maximum; only the n bytes produced are copied to the
    // three-byte out.
    uint8_t bytes[4];
    const size_t n = utf8_encode(glyph_unicode(codepage, b), bytes);  // glyphs are in the BMP: 1-3 bytes
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(bytes[k]);
    return n;
}

}  // namespace ntk
