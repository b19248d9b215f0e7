// SGR - ECMA-48 8.3.117, on colour displays through attribute_compose and
// on monochrome displays through a fixed table of console attributes.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/host.h"

namespace {

Vt220State& V = g_vt220;

// ANSI colour number -> console colour (red and blue bits are swapped).
constexpr uint8_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

bool vt_rendition_flag(uint16_t& r, int p) {
    switch (p) {
    case 1: r |= REND_BOLD; return true;
    case 4: r |= REND_UNDERLINE; return true;
    case 5: r |= REND_BLINK; return true;
    case 7: r |= REND_REVERSE; return true;
    case 8: r |= REND_INVISIBLE; return true;
    case 22: r &= ~REND_BOLD; return true;
    case 24: r &= ~REND_UNDERLINE; return true;
    case 25: r &= ~REND_BLINK; return true;
    case 27: r &= ~REND_REVERSE; return true;
    default: return false;
    }
}

uint16_t vt_mono_attribute(uint16_t r) {
    if (r == 0) return attribute_default();
    const bool bold = r & REND_BOLD, underline = r & REND_UNDERLINE;
    const bool reverse = r & REND_REVERSE, invisible = r & REND_INVISIBLE;
    uint16_t a;
    if (invisible)
        a = reverse ? 0x17 : 0x00;
    else if (reverse)
        a = bold ? 0x1F : 0x10;
    else if (bold)
        a = underline ? 0x09 : 0x0F;
    else if (underline)
        a = 0x01;
    else
        a = 0x07;
    if (r & REND_BLINK) a |= 0x80;
    return a;
}

namespace {

void sgr_colour() {
    uint16_t& r = V.rendition;
    if (V.paramCount == 0) r = attribute_default();
    for (int i = 0; i < V.paramCount; ++i) {
        const int p = V.params[i];
        if (p == 0) {
            r = attribute_default();
        } else if (vt_rendition_flag(r, p)) {
        } else if (emu_host().noColor) {
        } else if (p >= 30 && p <= 37) {
            r = static_cast<uint16_t>((r & ~0x07u) | kConsoleColour[p - 30] | REND_FORE);
        } else if (p >= 40 && p <= 47) {
            r = static_cast<uint16_t>((r & ~0x70u) | (kConsoleColour[p - 40] << 4) | REND_BACK);
        } else if (p == 39) {
            // Default colours (ansi and vt220 colour terminfo "op"): drop the
            // explicit colour so the configured one shows again.
            r = static_cast<uint16_t>((r & ~(0x07u | REND_FORE)) | (attribute_default() & 0x07));
        } else if (p == 49) {
            r = static_cast<uint16_t>((r & ~(0x70u | REND_BACK)) | (attribute_default() & 0x70));
        }
    }
    screen_set_attribute(attribute_compose(r));
}

void sgr_mono() {
    uint16_t& r = V.rendition;
    vt_rendition_params(V, r);
    V.monoAttribute = vt_mono_attribute(r);
    screen_set_attribute(V.monoAttribute);
}

}  // namespace

void vt220_sgr() {
    if (emu_host().terminalModes & MODE_COLOR_DISPLAY)
        sgr_colour();
    else
        sgr_mono();
}
