// A small program on the terminal back end, driven under tmux by
// tmux_terminal_test.sh: draws a coloured box, then logs every key until
// 'q' ('l' reads a line with echo).
#include "platform/console_terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void put(int row, int col, const char* text, uint8_t attr) {
    uint8_t cells[160];
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n && i < 80; ++i) {
        cells[i * 2] = static_cast<uint8_t>(text[i]);
        cells[i * 2 + 1] = attr;
    }
    con_write_cells(cells, static_cast<uint16_t>(n * 2), static_cast<uint16_t>(row), static_cast<uint16_t>(col));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    FILE* log = std::fopen(argv[1], "w");
    if (!log) return 2;
    setvbuf(log, nullptr, _IONBF, 0);
    if (!console_terminal_open()) {
        std::fprintf(stderr, "no terminal\n");
        return 3;
    }
    put(1, 2, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1E);
    put(2, 2, "\xBA", 0x1E);
    put(2, 3, "Hello!", 0x4F);
    put(2, 9, "\xBA", 0x1E);
    put(3, 2, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1E);
    put(2, 12, "\x1b[31mraw?", 0x07);  // control bytes in cells show as glyphs
    ModeRecord m;
    con_get_mode(&m);
    std::fprintf(log, "ready %d %dx%d window=%d\n", static_cast<int>(getpid()), m.columns, m.rows, con_is_window());
    con_set_cursor(5, 0);
    for (;;) {
        KeyEvent k;
        if (kbd_read_key(&k, 0) != 0) break;
        std::fprintf(log, "key %02X %02X %02X %04X\n", k.character, k.scan, k.status, k.shiftState);
        if (k.character == 'q') break;
        static const uint8_t blank[2] = {' ', 0x07};
        static int scrolls = 0;
        if (k.character == 's' || k.character == 'd') {
            // Whole-screen scrolls, replayed on the terminal by the back end.
            if (k.character == 's') con_scroll_up(0, 0, 24, 79, 1, blank);
            else con_scroll_down(0, 0, 24, 79, 1, blank);
            char text[32];
            std::snprintf(text, sizeof text, "scrolled %d", ++scrolls);
            put(k.character == 's' ? 24 : 0, 0, text, 0x02);
        }
        if (k.character == 'l') {
            char line[64];
            LineLength len{sizeof line, 0};
            con_write_tty("line> ", 6);
            if (kbd_read_line(line, &len) == 0) std::fprintf(log, "line %.*s\n", len.returned, line);
        }
    }
    return 0;
}
