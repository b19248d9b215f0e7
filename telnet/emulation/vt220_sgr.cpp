// SGR - ECMA-48 8.3.117, on colour displays through attribute_compose and
// on monochrome displays through a fixed table of console attributes.
#include "telnet/emulation/vt220.h"

#include "telnet/emulation/host.h"

namespace {

Vt220State& V = g_vt220;

// ANSI colour number -> console colour (red and blue bits are swapped).
constexpr uint8_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int r, g, b;
};
// The 16 colours as xterm draws them, in ANSI order (bright ones 8-15).
constexpr Rgb kAnsi16[16] = {
    {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0}, {0, 0, 238},     {205, 0, 205},
    {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0},   {0, 255, 0},     {255, 255, 0},
    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// ANSI number (0-15) of the nearest of the first `count` colours.
int nearest_ansi(Rgb c, int count) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const long dr = c.r - kAnsi16[i].r, dg = c.g - kAnsi16[i].g, db = c.b - kAnsi16[i].b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// xterm's 256-colour palette: 16 system colours, a 6x6x6 cube, 24 greys.
Rgb palette_256(int n) {
    if (n < 16) return kAnsi16[n];
    if (n < 232) {
        static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
        const int k = n - 16;
        return {kLevel[k / 36], kLevel[k / 6 % 6], kLevel[k % 6]};
    }
    const int grey = 8 + 10 * (n - 232);
    return {grey, grey, grey};
}

}  // namespace

int vt_extended_colour(const VtFrame& f, int i, int* ansi, bool background) {
    const int kind = i + 1 < f.paramCount ? f.params[i + 1] : -1;
    Rgb c{};
    int used;
    const int left = f.paramCount - 1 - i;
    if ((kind == 5 && left < 2) || (kind == 2 && left < 4)) {
        *ansi = -1;  // cut short: taken, no colour
        return left;
    }
    if (kind == 5) {
        used = 2;
        const int n = f.params[i + 2];
        if (n < 16) {
            // The system colours are themselves (a bright background has
            // no cell attribute: its normal colour).
            *ansi = background ? n & 7 : n;
            return used;
        }
        c = palette_256(n);
    } else if (kind == 2) {
        used = 4;
        c = {f.params[i + 2], f.params[i + 3], f.params[i + 4]};
    } else {
        *ansi = -1;  // no colour form: what follows is read as itself
        return 0;
    }
    *ansi = nearest_ansi(c, background ? 8 : 16);
    return used;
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
    if (V.paramCount == 0) r = attribute_default_held();
    auto fore = [](int ansi) {
        const unsigned c = kConsoleColour[ansi & 7] | (ansi & 8);
        V.rendition = static_cast<uint16_t>((V.rendition & ~0x0Fu) | c | REND_FORE);
    };
    auto back = [](int ansi) {
        V.rendition = static_cast<uint16_t>((V.rendition & ~0x70u) | (kConsoleColour[ansi & 7] << 4) | REND_BACK);
    };
    const bool colour = !emu_host().noColor;
    const uint16_t reset = attribute_default_held();
    for (int i = 0; i < V.paramCount; ++i) {
        const int p = V.params[i];
        if (p < kRenditionSteps) {
            // 0 and the rendition flags without a branch on which (hosts
            // send them in no predictable order); 10-12 are fonts.
            r = vt_rendition_step(r, p, reset);
            if (p >= 10 && p <= 12) V.pcFont = p != 10;  // ansi: primary font, PC glyphs
            continue;
        }
        switch (p) {
        case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
            if (colour) fore(p - 30);
            break;
        case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
            if (colour) fore(p - 90 + 8);
            break;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
            if (colour) back(p - 40);
            break;
        case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
            if (colour) back(p - 100);
            break;
        case 38: case 48: {
            // 38;5;n, 38;2;r;g;b (and 48): consumed whole, nearest of 16.
            int ansi = -1;
            i += vt_extended_colour(V, i, &ansi, p == 48);
            if (ansi >= 0 && colour) p == 38 ? fore(ansi) : back(ansi);
            break;
        }
        case 39:
            // Default colours (ansi and vt220 colour terminfo "op"): drop the
            // explicit colour so the configured one shows again.
            if (colour) r = static_cast<uint16_t>((r & ~(0x0Fu | REND_FORE)) | (attribute_default_held() & 0x07));
            break;
        case 49:
            if (colour) r = static_cast<uint16_t>((r & ~(0x70u | REND_BACK)) | (attribute_default_held() & 0x70));
            break;
        default: break;
        }
    }
    // Called inside an output call, which holds the screen lock.
    g_screen.attribute = attribute_compose_held(r);
}

void sgr_mono() {
    uint16_t& r = V.rendition;
    vt_rendition_params(V, r);
    // The ansi line drawing's font switch holds on either display.
    for (int i = 0; i < V.paramCount; ++i) {
        const int p = V.params[i];
        int colour;
        if (p == 38 || p == 48) i += vt_extended_colour(V, i, &colour, p == 48);
        else if (p == 10 || p == 11 || p == 12) V.pcFont = p != 10;
    }
    V.monoAttribute = vt_mono_attribute(r);
    screen_set_attribute(V.monoAttribute);
}

}  // namespace

bool vt220_sgr(VtFrame&, uint8_t) {
    if (emu_host().terminalModes & MODE_COLOR_DISPLAY)
        sgr_colour();
    else
        sgr_mono();
    return true;
}
