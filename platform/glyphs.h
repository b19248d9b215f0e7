// Console code pages as Unicode glyphs: what each character byte looks like
// on screen, control codes included (0x01 is a smiling face, 0x7F a house).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ntk {

// Unicode of console byte b in code page 437 or 850; other code pages
// read as 437.
uint16_t glyph_unicode(uint16_t codepage, uint8_t b);

// Console byte showing code point u in the code page, or -1 when it has none.
int glyph_from_unicode(uint16_t codepage, uint32_t u);

// UTF-8 of code point u (up to U+10FFFF); returns the byte count (1-4).
size_t utf8_encode(uint32_t u, uint8_t out[4]);

// UTF-8 of console byte b; returns the byte count (1-3), out has room for 3.
size_t glyph_utf8(uint16_t codepage, uint8_t b, char out[3]);

}  // namespace ntk
