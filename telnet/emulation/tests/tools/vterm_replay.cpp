// Replays recorded host bytes through libvterm (24 x 80, 8-bit)
// and dumps its screen at every mark. With --colour the attribute line holds
// the console colour attribute a PC display shows for the cell (ANSI colour
// n is console colour {0,4,2,6,1,5,3,7}[n], bold is intensity, reverse
// swaps the colours; colours beyond the 16 are the nearest of xterm's 16,
// of its first 8 for a background); underlined cells, whose colour is the user's
// underline colour, are written as "--" and match anything.
// With --pc-font (the ansi row), bytes in the PC font (SGR 11) are code
// page 437 glyphs.
// With --utf8 libvterm reads UTF-8 (a host in a UTF-8 locale).
// Usage: vterm_replay [--colour] [--pc-font] [--utf8] BYTES MARKS [ROWS COLS]
#include "telnet/emulation/tests/tools/screen_dump.h"

#include "platform/glyphs.h"

#include <vterm.h>

#include <algorithm>

#include <cstdlib>

namespace {

std::string utf8(uint32_t u) {
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

}  // namespace

// The 16 colours as xterm draws them (its default resources), ANSI order.
constexpr uint8_t kXterm16[16][3] = {
    {0, 0, 0},     {205, 0, 0},   {0, 205, 0},     {205, 205, 0},   {0, 0, 238},   {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {92, 92, 255}, {255, 0, 255}, {0, 255, 255},   {255, 255, 255},
};

// A colour beyond the 16 (the 256-colour cube and greys, or direct RGB),
// then the nearest of the first `count` xterm colours. libvterm's own cube
// (steps of 0x33) is not xterm's, which the host's colour schemes are
// written for: the index libvterm parsed is looked up in xterm's cube.
int nearest_of(const VTermColor& c, int count) {
    int rgb[3];
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
        const int n = c.indexed.idx;
        if (n < 232) {
            rgb[0] = kLevel[(n - 16) / 36], rgb[1] = kLevel[(n - 16) / 6 % 6], rgb[2] = kLevel[(n - 16) % 6];
        } else {
            rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (n - 232);
        }
    } else {
        rgb[0] = c.rgb.red, rgb[1] = c.rgb.green, rgb[2] = c.rgb.blue;
    }
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const long dr = rgb[0] - kXterm16[i][0], dg = rgb[1] - kXterm16[i][1], db = rgb[2] - kXterm16[i][2];
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// Console colour of a cell's colour; a background has no bright colours.
uint8_t console_colour(const VTermColor& c, uint8_t dflt, bool background) {
    static constexpr uint8_t kConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if ((c.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return dflt;
    int n;
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) n = c.indexed.idx;
    else n = nearest_of(c, background ? 8 : 16);
    return static_cast<uint8_t>(kConsole[n & 7] | (n >= 8 ? 8 : 0));
}

// The host bytes as libvterm is given them (at[i]: where input byte i
// went, for the marks):
// - libvterm 0.1.4's REP (CSI n b) that ends one cell before the right
//   margin leaves the cursor waiting to wrap, so the next character lands
//   on the next row. REP right after the character it repeats (the form of
//   the terminfo "rep" capability) is written out as that character n
//   more times.
// - With pcFont (the ansi row), libvterm reads UTF-8: a byte of 0x80 and
//   above after SGR 11 or 12 (until SGR 10) is the UTF-8 of its code page
//   437 glyph, as the ansi entry's line drawing means it; other such bytes
//   are ISO Latin-1, and 0x80-0x9F their 7-bit ESC forms (with utf8Host
//   they are the host's UTF-8 as it stands). libvterm keeps no glyph of its
//   own for a font.
std::vector<unsigned char> prepare(const std::vector<unsigned char>& in, std::vector<size_t>& at, bool pcFont,
                                   bool utf8Host) {
    std::vector<unsigned char> out;
    std::string last;  // what the last graphic byte became
    bool font = false;
    at.assign(in.size() + 1, 0);
    size_t i = 0;
    while (i < in.size()) {
        at[i] = out.size();
        if (in[i] == 0x1B && i + 1 < in.size() && in[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> params(1, 0);
            while (j < in.size() && ((in[j] >= '0' && in[j] <= '9') || in[j] == ';')) {
                if (in[j] == ';') params.push_back(0);
                else if (params.back() < 10000) params.back() = params.back() * 10 + (in[j] - '0');
                ++j;
            }
            if (j < in.size() && in[j] == 'b' && !last.empty() && params.size() == 1 && params[0] > 0) {
                for (int k = 0; k < params[0]; ++k) out.insert(out.end(), last.begin(), last.end());
                for (size_t k = i + 1; k <= j; ++k) at[k] = out.size();
                i = j + 1;
                continue;
            }
            if (j < in.size() && in[j] == 'm') {
                for (size_t k = 0; k < params.size(); ++k) {
                    if (params[k] == 38 || params[k] == 48)
                        k += k + 1 < params.size() && params[k + 1] == 5 ? 2 : k + 1 < params.size() && params[k + 1] == 2 ? 4 : 0;
                    else if (params[k] >= 10 && params[k] <= 12)
                        font = params[k] != 10;
                }
            }
            last.clear();
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(j < in.size() ? j + 1 : j));
            for (size_t k = i + 1; k <= j && k < in.size(); ++k) at[k] = out.size();
            i = j < in.size() ? j + 1 : j;
            continue;
        }
        const unsigned char b = in[i++];
        std::string shown(1, static_cast<char>(b));
        if (pcFont && b >= 0x80 && (font || !utf8Host)) {
            char g[4];
            if (font) shown.assign(g, ntk::glyph_utf8(437, b, g));
            else if (b >= 0xA0) shown = utf8(b);
            else shown = {'\x1b', static_cast<char>(b - 0x40)};
        }
        out.insert(out.end(), shown.begin(), shown.end());
        last = b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0) ? shown : std::string();
    }
    at[in.size()] = out.size();
    return out;
}

int main(int argc, char** argv) {
    bool colour = false, pcFont = false, utf8Host = false;
    for (; argc > 1 && std::string(argv[1]).rfind("--", 0) == 0; ++argv, --argc) {
        if (std::string(argv[1]) == "--colour") colour = true;
        else if (std::string(argv[1]) == "--pc-font") pcFont = true;
        else if (std::string(argv[1]) == "--utf8") utf8Host = true;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--colour] [--pc-font] [--utf8] BYTES MARKS [ROWS COLS]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 4 ? std::atoi(argv[3]) : 24;
    const int cols = argc > 4 ? std::atoi(argv[4]) : 80;
    std::vector<size_t> at;
    const std::vector<unsigned char> bytes = prepare(read_bytes(argv[1]), at, pcFont, utf8Host);
    std::vector<Mark> marks = read_marks(argv[2]);
    for (Mark& m : marks)
        m.offset = static_cast<long>(at[std::min(static_cast<size_t>(m.offset), at.size() - 1)]);
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, pcFont || utf8Host ? 1 : 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    size_t fed = 0;
    for (const Mark& m : marks) {
        const size_t upto = static_cast<size_t>(m.offset) < bytes.size() ? static_cast<size_t>(m.offset) : bytes.size();
        if (upto > fed) vterm_input_write(vt, reinterpret_cast<const char*>(bytes.data() + fed), upto - fed);
        fed = upto > fed ? upto : fed;
        vterm_screen_flush_damage(screen);
        std::vector<DumpCell> cells(static_cast<size_t>(rows * cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                const uint32_t u = cell.chars[0] ? cell.chars[0] : ' ';
                const bool invisible = false;  // libvterm 0.1 keeps no conceal flag in the cell
                DumpCell& out = cells[static_cast<size_t>(r * cols + c)];
                out = {utf8(u), dump_mono(cell.attrs.bold, cell.attrs.underline != 0, cell.attrs.blink,
                                          cell.attrs.reverse, invisible)};
                if (colour) {
                    uint8_t fg = console_colour(cell.fg, 7, false), bg = console_colour(cell.bg, 0, true);
                    if (cell.attrs.bold) fg |= 8;
                    uint8_t a = cell.attrs.reverse ? static_cast<uint8_t>((fg & 8) | (fg & 7) << 4 | (bg & 7))
                                                   : static_cast<uint8_t>(fg | (bg & 7) << 4);
                    if (cell.attrs.blink) a |= 0x80;
                    out.mono = a;
                    out.wildcard = cell.attrs.underline != 0;
                }
            }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        dump_screen(stdout, m.label, m.offset, rows, cols, cells, cursor.row, cursor.col);
    }
    vterm_free(vt);
    return 0;
}
