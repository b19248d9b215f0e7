#include "platform/glyphs.h"

namespace ntk {

// Generated at build time by codepage/glyph_gen.
extern const uint16_t kCp437Unicode[256];
extern const uint16_t kCp850Unicode[256];

namespace {
const uint16_t* table_for(uint16_t codepage) { return codepage == 850 ? kCp850Unicode : kCp437Unicode; }
}  // namespace

uint16_t glyph_unicode(uint16_t codepage, uint8_t b) { return table_for(codepage)[b]; }

int glyph_from_unicode(uint16_t codepage, uint32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    const uint16_t* t = table_for(codepage);
    for (int b = 0x80; b < 256; ++b)
        if (t[b] == u) return b;
    return -1;
}

size_t glyph_utf8(uint16_t codepage, uint8_t b, char out[3]) {
    uint16_t u = glyph_unicode(codepage, b);
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

}  // namespace ntk
