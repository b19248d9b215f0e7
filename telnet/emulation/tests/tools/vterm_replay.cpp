// Replays recorded host bytes through libvterm (24 x 80, 8-bit, no UTF-8)
// and dumps its screen at every mark. With --colour the attribute line holds
// the console colour attribute a PC display shows for the cell (ANSI colour
// n is console colour {0,4,2,6,1,5,3,7}[n], bold is intensity, reverse
// swaps the colours); underlined cells, whose colour is the user's
// underline colour, are written as "--" and match anything.
// Usage: vterm_replay [--colour] BYTES MARKS [ROWS COLS]
#include "telnet/emulation/tests/tools/screen_dump.h"

#include <vterm.h>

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

uint8_t console_colour(const VTermColor& c, uint8_t dflt) {
    static constexpr uint8_t kConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (!VTERM_COLOR_IS_INDEXED(&c)) return dflt;
    if ((c.type & (VTERM_COLOR_DEFAULT_FG | VTERM_COLOR_DEFAULT_BG)) != 0) return dflt;
    return static_cast<uint8_t>(kConsole[c.indexed.idx & 7] | (c.indexed.idx >= 8 && c.indexed.idx < 16 ? 8 : 0));
}

int main(int argc, char** argv) {
    bool colour = false;
    if (argc > 1 && std::string(argv[1]) == "--colour") {
        colour = true;
        ++argv;
        --argc;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES MARKS [ROWS COLS]\n", argv[0]);
        return 2;
    }
    const int rows = argc > 4 ? std::atoi(argv[3]) : 24;
    const int cols = argc > 4 ? std::atoi(argv[4]) : 80;
    const std::vector<unsigned char> bytes = read_bytes(argv[1]);
    const std::vector<Mark> marks = read_marks(argv[2]);
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 0);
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
                    uint8_t fg = console_colour(cell.fg, 7), bg = console_colour(cell.bg, 0);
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
