// UTF-8 from the host, decoded before an emulator's parser: characters
// outside ASCII become console cells of the code page (RFC 3629 forms only;
// an ill-formed sequence shows one replacement cell and the byte that broke
// it is read again).
#pragma once

#include <cstddef>
#include <cstdint>

struct Utf8Decoder {
    uint32_t code = 0;   // code point being assembled
    uint8_t left = 0;    // continuation bytes still expected
    uint8_t length = 0;  // bytes of the sequence being assembled
};

enum Utf8Step : uint8_t {
    UTF8_MORE,      // byte taken, the character is not complete
    UTF8_CHAR,      // *out holds a character
    UTF8_INVALID,   // a replacement is due; feed the byte again unless `taken`
};

// Feeds one byte of 0x80 or above, or any byte while a sequence is open.
// For UTF8_INVALID, *taken tells whether the byte was consumed.
Utf8Step utf8_host_feed(Utf8Decoder& d, uint8_t b, uint32_t* out, bool* taken);

// True while a sequence is open.
inline bool utf8_host_pending(const Utf8Decoder& d) { return d.left != 0; }

// The cell shown for character u (0x80 and above) on a console of the code
// page: its own glyph, kUtf8Replacement when the code page lacks it, -1 for
// characters that take no cell (C1 controls, zero-width marks).
constexpr uint8_t kUtf8Replacement = 0xA8;  // inverted question mark
int utf8_host_cell(uint32_t u, uint16_t codepage);

// One host byte through the decoder, for every row: once a character (or
// an ill-formed part, as U+FFFD) is complete, character(context, u, cell)
// is called with it and its cell of the console code page (-1: it takes
// none). The byte goes to the log as it came. Returns 1 when b was
// consumed, 0 when it must be fed again (it ended an ill-formed sequence).
using Utf8Character = void (*)(void* context, uint32_t u, int cell);
int utf8_host_byte(Utf8Decoder& d, uint8_t b, Utf8Character character, void* context);

// UTF-8 of the glyph of console character ch of the code page (typed keys;
// codes below 0x20 are their pictures); returns the byte count (1-3).
size_t utf8_from_console(uint8_t ch, uint16_t codepage, uint8_t out[4]);
