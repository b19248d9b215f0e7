// Fuzz target: arbitrary host bytes through the VT100 row on the in-memory
// console. The first byte picks the display options and whether the stream
// starts in VT52 mode; the rest is fed in blocks whose sizes come from the
// data, so sequences are split at arbitrary points. A console call naming a
// cell past the screen aborts.
#include "fuzz/emulator_feed.h"
#include "platform/console_memory.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"
#include "telnet/emulation/vt100.h"

#include <cstdlib>

namespace {

ConsoleOps g_ops;

bool outside(int row, int col) { return row >= g_memory_console.rows || col >= g_memory_console.columns; }
int cells_end(int row, int col, int cells) { return (row * g_memory_console.columns + col) + cells; }
int screen_cells() { return g_memory_console.rows * g_memory_console.columns; }

int write_cells(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    if (outside(row, col) || cells_end(row, col, bytes / 2) > screen_cells()) std::abort();
    return memory_console_ops.write_cells(cells, bytes, row, col);
}
int fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    if (outside(row, col) || cells_end(row, col, count) > screen_cells()) std::abort();
    return memory_console_ops.fill_cells(cell, count, row, col);
}
int set_cursor(uint16_t row, uint16_t col) {
    if (outside(row, col)) std::abort();
    return memory_console_ops.set_cursor(row, col);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    const int rows = options & 0x10 ? 50 : 25;
    const int columns = options & 0x08 ? 132 : 80;
    recording_host_install();
    memory_console_install(rows, columns);
    g_ops = memory_console_ops;
    g_ops.write_cells = write_cells;
    g_ops.fill_cells = fill_cells;
    g_ops.set_cursor = set_cursor;
    g_console = &g_ops;
    g_host.screenRows = rows;
    g_host.screenColumns = columns;
    g_host.emulatorIndex = EMU_VT100;
    g_host.noTranslation = options & 0x02 ? 1 : 0;
    g_host.terminalModes = options & 0x04 ? 0u : uint32_t{MODE_COLOR_DISPLAY};
    g_host.keyboardType = options & 0x20 ? 2 : 1;
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_init();
    vt100_state_clear();

    // Bit 0: start in VT52 mode, as after ESC [ ? 2 l.
    static const uint8_t kVt52[] = {0x1B, '[', '?', '2', 'l'};
    vt100_output(kVt52, options & 0x01 ? static_cast<int>(sizeof kVt52) : 0);

    feed_in_blocks(data, size, [](const uint8_t* p, int n) { vt100_output(p, n); });
    return 0;
}
