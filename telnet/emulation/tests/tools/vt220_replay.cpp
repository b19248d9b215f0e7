// Replays recorded host bytes through the vt220, ansi or vt100 row (a
// monochrome display so that cells keep their rendition) on the in-memory
// console and dumps the screen at every mark.
// With --colour the display is a colour one and the attribute line holds
// the console colour attribute of each cell.
// With --utf8 the row is in UTF-8 host mode on a console that shows code
// points (a UTF-8 terminal): a wide character is its left cell's text, its
// right cell's empty.
// Usage: vt220_replay [--colour] [--utf8] BYTES MARKS [vt220|ansi|vt100] [ROWS COLS]
#include "platform/console_memory.h"
#include "platform/glyphs.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/tools/screen_dump.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    bool colour = false, utf8 = false;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; ++argv, --argc) {
        if (std::strcmp(argv[1], "--colour") == 0) colour = true;
        else if (std::strcmp(argv[1], "--utf8") == 0) utf8 = true;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--colour] [--utf8] BYTES MARKS [vt220|ansi|vt100] [ROWS COLS]\n", argv[0]);
        return 2;
    }
    const int row = argc > 3 ? emulator_lookup(argv[3]) : EMU_VT220;
    if (row != EMU_VT220 && row != EMU_ANSI && row != EMU_VT100) return 2;
    const int rows = argc > 5 ? std::atoi(argv[4]) : 24;
    const int cols = argc > 5 ? std::atoi(argv[5]) : 80;
    const std::vector<unsigned char> bytes = read_bytes(argv[1]);
    const std::vector<Mark> marks = read_marks(argv[2]);

    recording_host_install();
    memory_console_install(rows, cols);
    g_host.screenRows = rows;
    g_host.screenColumns = cols;
    g_host.emulatorIndex = row;
    g_host.emulatorRestart = 1;
    // Monochrome unless asked: there the attribute names the rendition.
    g_host.terminalModes = colour ? uint32_t{MODE_COLOR_DISPLAY} : 0u;
    g_host.utf8Host = utf8 ? 1 : 0;
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "/dev/null");
    g_memory_console.pointsShown = utf8;
    screen_init();
    emulator_table[row].output(nullptr, 0);

    size_t fed = 0;
    for (const Mark& m : marks) {
        const size_t upto = static_cast<size_t>(m.offset) < bytes.size() ? static_cast<size_t>(m.offset) : bytes.size();
        if (upto > fed) emulator_table[row].output(bytes.data() + fed, static_cast<int>(upto - fed));
        fed = upto > fed ? upto : fed;
        std::vector<DumpCell> cells(static_cast<size_t>(rows * cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The console may be wider than the dump (132-column mode on
                // an 80-column screen): the dump is the view clipped at cols.
                const size_t i = static_cast<size_t>(r * cols + c);
                const size_t at = static_cast<size_t>(r * g_memory_console.columns + c) * 2;
                const uint8_t ch = c < g_memory_console.columns ? g_memory_console.cells[at] : ' ';
                const uint8_t attr = c < g_memory_console.columns ? g_memory_console.cells[at + 1] : 7;
                const CellPoints p = c < g_memory_console.columns ? memory_console_points(r, c) : CellPoints{};
                std::string text;
                if (p.base == 0) {
                    char u[3];
                    text.assign(u, ntk::glyph_utf8(437, ch == 0 ? ' ' : ch, u));
                } else if (p.base != kWideTail) {
                    uint8_t u[4];
                    text.assign(reinterpret_cast<char*>(u), ntk::utf8_encode(p.base & kCellChar, u));
                    for (uint32_t mark : p.marks)
                        if (mark) text.append(reinterpret_cast<char*>(u), ntk::utf8_encode(mark, u));
                }
                cells[i] = {text, attr};
            }
        dump_screen(stdout, m.label, m.offset, rows, cols, cells, g_memory_console.cursorRow, g_memory_console.cursorCol);
    }
    return 0;
}
