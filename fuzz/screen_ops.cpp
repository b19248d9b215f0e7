// Drives the screen layer with arbitrary operations and arguments (what
// the emulators pass on from host bytes) and aborts when the layer hands
// the console a position past the screen or lets its state leave bounds.
#include "platform/console_memory.h"
#include "telnet/emulation/charsets.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "fuzz/screen_fuzz_setup.h"
#include "telnet/emulation/tests/recording_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A copy of the memory console's table with five entries replaced by the checking functions below.
// It has static storage because g_console still points to it after a run returns.
ConsoleOps g_ops;

void require(bool ok) {
    if (!ok) std::abort();
}

// Only the upper bounds are tested; the wrappers pass unsigned 16-bit positions, which can't be
// negative.
bool on_screen(int row, int col) { return row < g_memory_console.rows && col < g_memory_console.columns; }
int cells() { return g_memory_console.rows * g_memory_console.columns; }

// A cell is two bytes, and a write may run on into later rows but not past the last cell. On 25 by
// 80, 20 bytes at row 24, column 70 end at cell 2000 and pass; 22 bytes would give 2001 and abort.
int write_cells(const uint8_t* c, uint16_t bytes, uint16_t row, uint16_t col) {
    require(on_screen(row, col) && row * g_memory_console.columns + col + bytes / 2 <= cells());
    return memory_console_ops.write_cells(c, bytes, row, col);
}
int fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    require(on_screen(row, col) && row * g_memory_console.columns + col + count <= cells());
    return memory_console_ops.fill_cells(cell, count, row, col);
}
// With b on the screen, t <= b puts the top row there too.
int scroll_up(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    require(t <= b && on_screen(b, r));
    return memory_console_ops.scroll_up(t, l, b, r, n, cell);
}
int scroll_down(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    require(t <= b && on_screen(b, r));
    return memory_console_ops.scroll_down(t, l, b, r, n, cell);
}
int set_cursor(uint16_t row, uint16_t col) {
    require(on_screen(row, col));
    return memory_console_ops.set_cursor(row, col);
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    int signed_arg() { return static_cast<int8_t>(byte()) * (byte() & 7 ? 1 : 40); }
    // The low byte is read in a statement of its own, which fixes the order: 0x2C then 0x05 gives
    // 0x2C plus 0x100, or 300.
    uint16_t word() {  // 0-1023: past the largest screen
        const int low = byte();
        return static_cast<uint16_t>(low | (byte() & 0x03) << 8);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bit 0x20 picks the window sizes: the smallest, wide ones past what
    // one 16-bit console count covers, the largest.
    static const int kSizes[][2] = {{25, 80}, {24, 80}, {43, 132}, {50, 132},
                                    {5, 20}, {60, 200}, {200, 500}, {kMaxRows, kMaxColumns}};
    Reader in{data, size};
    const uint8_t setup = in.byte();
    // Bit 0x20 shifted down by 3 becomes 4 and selects the second half of the table: a setup of
    // 0x22 gives index 6, 200 by 500.
    const auto& sz = kSizes[(setup & 3) | ((setup >> 3) & 4)];
    memory_console_install(sz[0], sz[1]);
    g_ops = memory_console_ops;
    g_ops.write_cells = write_cells;
    g_ops.fill_cells = fill_cells;
    g_ops.scroll_up = scroll_up;
    g_ops.scroll_down = scroll_down;
    g_ops.set_cursor = set_cursor;
    // Installed before screen_fuzz_setup, so console calls made by screen_init go through the
    // checks as well.
    g_console = &g_ops;
    if (!screen_fuzz_setup(setup, sz[0], sz[1])) return 0;

    while (in.n) {
        const uint8_t op = in.byte();
        switch (op % 17) {
        case 0:
        case 1:
        case 2: {  // runs of text weigh most, as in real output
            const int count = in.byte();
            for (int i = 0; i < count && in.n; ++i) screen_put_char(in.byte());
            break;
        }
        case 3: screen_flush(); break;
        case 4: {
            CursorPos pos{in.word(), in.word()};
            screen_set_cursor(&pos);
            // The call has to correct the caller's own copy too, not just the console's cursor.
            require(pos.row < sz[0] && pos.column < sz[1]);
            break;
        }
        case 5: {
            // Top and bottom are read independently, so they may be negative, past the screen or
            // in reverse order; the scroll wrappers abort if such a range reaches the console.
            const int top = in.signed_arg(), bottom = in.signed_arg();
            screen_scroll(top, bottom, in.signed_arg());
            break;
        }
        case 6: {
            const int first = in.signed_arg();
            screen_clear_lines(first, in.signed_arg());
            break;
        }
        case 7: screen_erase_line(in.byte() % 5); break;
        case 8: screen_erase_display(in.byte() % 5); break;
        case 9: screen_insert_blank(); break;
        case 10: screen_delete_chars(in.signed_arg()); break;
        case 11: screen_set_attribute(static_cast<uint16_t>(in.byte() << 8 | in.byte())); break;
        case 12: screen_save(); screen_restore(in.byte() & 1); break;
        case 13: {
            // The call gets no buffer length, so the buffer is sized for the widest screen in
            // kSizes. The row number may lie outside the screen.
            char row[kMaxColumns];
            screen_row_text(in.signed_arg(), row);
            break;
        }
        case 14:
        case 15: {  // a ground-state run, as the emulators queue it: bytes or a set
            // Up to 510 bytes, cut to what is left: a byte of 200 asks for 400 but gets 90 when
            // only 90 remain.
            const size_t count = std::min<size_t>(in.byte() * 2u, in.n);
            // The caller holds the screen lock for this call; the guard ends with the case's
            // block, before the next operation.
            std::lock_guard hold(g_screen.screenLock);
            const int taken = screen_put_mapped_held(op % 17 == 14 ? nullptr : charset_dec_graphics, in.p,
                                                     static_cast<int>(count));
            require(taken >= 0 && static_cast<size_t>(taken) <= count);
            // The whole block is skipped even when fewer bytes were taken; the remainder is not
            // offered again.
            in.p += count;
            in.n -= count;
            break;
        }
        case 16: {
            CursorPos pos{};
            screen_get_cursor(&pos);
            // Text may still be queued from earlier operations, and even then the reported
            // position must match the console's cursor.
            require(pos.row == g_memory_console.cursorRow && pos.column == g_memory_console.cursorCol);
            break;
        }
        }
        // Nothing is flushed here, so queued text can carry over into the next operation and meet
        // it there.
        require(g_screen.pendingCount <= sz[1]);
        require(g_memory_console.cursorRow < sz[0] && g_memory_console.cursorCol < sz[1]);
    }
    // Sends the last queued text through the checking wrappers before the run ends.
    screen_flush();
    g_host.commandMode = 0;
    return 0;
}
