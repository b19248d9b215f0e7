// Replays recorded host bytes through libvterm (24 x 80, 8-bit, no UTF-8)
// and dumps its screen at every mark.
// Usage: vterm_replay BYTES MARKS [ROWS COLS]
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

int main(int argc, char** argv) {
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
                cells[static_cast<size_t>(r * cols + c)] = {
                    utf8(u), dump_mono(cell.attrs.bold, cell.attrs.underline != 0, cell.attrs.blink,
                                       cell.attrs.reverse, invisible)};
            }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        dump_screen(stdout, m.label, m.offset, rows, cols, cells, cursor.row, cursor.col);
    }
    vterm_free(vt);
    return 0;
}
