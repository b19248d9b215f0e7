#include "telnet/emulation/utf8_host.h"

#include "platform/glyphs.h"
#include "telnet/emulation/host.h"

Utf8Step utf8_host_feed(Utf8Decoder& d, uint8_t b, uint32_t* out, bool* taken) {
    *taken = true;
    if (d.left == 0) {
        if (b >= 0xC2 && b <= 0xDF) d.code = b & 0x1F, d.left = 1;
        else if (b >= 0xE0 && b <= 0xEF) d.code = b & 0x0F, d.left = 2;
        else if (b >= 0xF0 && b <= 0xF4) d.code = b & 0x07, d.left = 3;
        else return UTF8_INVALID;  // a stray continuation byte, C0/C1 lead, F5-FF
        d.length = static_cast<uint8_t>(d.left + 1);
        return UTF8_MORE;
    }
    // The second byte's range excludes overlong forms, surrogates and
    // code points past U+10FFFF (RFC 3629 section 4).
    uint8_t lo = 0x80, hi = 0xBF;
    if (d.left == d.length - 1) {
        if (d.length == 3 && d.code == 0x0) lo = 0xA0;
        if (d.length == 3 && d.code == 0xD) hi = 0x9F;
        if (d.length == 4 && d.code == 0x0) lo = 0x90;
        if (d.length == 4 && d.code == 0x4) hi = 0x8F;
    }
    if (b < lo || b > hi) {
        d.left = 0;
        *taken = false;
        return UTF8_INVALID;
    }
    d.code = (d.code << 6) | (b & 0x3F);
    if (--d.left > 0) return UTF8_MORE;
    *out = d.code;
    return UTF8_CHAR;
}

namespace {

// Marks drawn over the character before them, and invisible format
// characters: a terminal gives them no cell of their own.
bool zero_width(uint32_t u) {
    return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) || (u >= 0x1DC0 && u <= 0x1DFF) ||
           (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2060 && u <= 0x2064) ||
           (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE00 && u <= 0xFE0F) || (u >= 0xFE20 && u <= 0xFE2F) ||
           u == 0xFEFF || u == 0x00AD;
}

}  // namespace

int utf8_host_cell(uint32_t u, uint16_t codepage) {
    if (u < 0xA0) return u < 0x80 ? static_cast<int>(u) : -1;
    if (zero_width(u)) return -1;
    const int cell = ntk::glyph_from_unicode(codepage, u);
    return cell > 0 ? cell : kUtf8Replacement;
}

int utf8_host_byte(Utf8Decoder& d, uint8_t b, Utf8Character character, void* context) {
    uint32_t u = 0;
    bool taken = true;
    const Utf8Step step = utf8_host_feed(d, b, &u, &taken);
    if (taken && emu_host().logOn) emu_host().log(b);
    if (step == UTF8_CHAR) character(context, u, utf8_host_cell(u, emu_console_codepage()));
    if (step == UTF8_INVALID) character(context, 0xFFFD, kUtf8Replacement);
    return taken ? 1 : 0;
}

size_t utf8_from_console(uint8_t ch, uint16_t codepage, uint8_t out[4]) {
    // Codes below 0x20 stand for their pictures (0x14 the pilcrow).
    if (ch >= 0x20 && ch < 0x80) {
        out[0] = ch;
        return 1;
    }
    char utf8[3];
    const size_t n = ntk::glyph_utf8(codepage, ch, utf8);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(utf8[k]);
    return n;
}
