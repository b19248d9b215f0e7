// A fresh 25 x 80 in-memory console and screen state for each test. The
// console in use checks every position it is given: a call that names a
// row or column past the screen is recorded as a violation.
#pragma once

#include "platform/console_memory.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

#include <gtest/gtest.h>

#include <string>

// Checks the console calls the screen layer makes while a test runs. A table copied from the
// in-memory console has five operations replaced by wrappers, which append an entry to a shared
// string when a position or run leaves the screen, then forward the call unchanged. Installing the
// fixture resets host, console and screen state and empties the string; the test class does this
// before each test and expects the string still empty afterwards.
inline std::string g_console_violations;

namespace screen_fixture {

inline ConsoleOps g_strict_ops;

inline void note(const char* call, int a, int b) {
    g_console_violations += std::string(call) + "(" + std::to_string(a) + "," + std::to_string(b) + ") ";
}

// Reads the console's current size, so the checks follow a switch from 80 to 132 columns.
inline bool bad_pos(int row, int col) { return row >= g_memory_console.rows || col >= g_memory_console.columns; }

inline int write_cells(const uint8_t* cells, uint16_t bytes, uint16_t row, uint16_t col) {
    // A run may continue into later rows but not past the last cell, at two bytes per cell. At row
    // 24, column 79 of 25 x 80 the offset is 3998 of 4000, so 2 bytes fit and 4 are noted.
    if (bad_pos(row, col) || (row * g_memory_console.columns + col) * 2 + bytes >
                                 g_memory_console.rows * g_memory_console.columns * 2)
        note("write_cells", row, col);
    return memory_console_ops.write_cells(cells, bytes, row, col);
}
inline int fill_cells(const uint8_t cell[2], uint16_t count, uint16_t row, uint16_t col) {
    if (bad_pos(row, col) || row * g_memory_console.columns + col + count >
                                 g_memory_console.rows * g_memory_console.columns)
        note("fill_cells", row, col);
    return memory_console_ops.fill_cells(cell, count, row, col);
}
inline int scroll_up(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    if (bad_pos(b, r) || t > b) note("scroll_up", b, r);
    return memory_console_ops.scroll_up(t, l, b, r, n, cell);
}
inline int scroll_down(uint16_t t, uint16_t l, uint16_t b, uint16_t r, uint16_t n, const uint8_t cell[2]) {
    if (bad_pos(b, r) || t > b) note("scroll_down", b, r);
    return memory_console_ops.scroll_down(t, l, b, r, n, cell);
}
inline int set_cursor(uint16_t row, uint16_t col) {
    if (bad_pos(row, col)) note("set_cursor", row, col);
    return memory_console_ops.set_cursor(row, col);
}

}  // namespace screen_fixture

// Puts the in-memory console (rows x columns) in use and resets the screen
// layer and the recording host.
inline void screen_fixture_install(int rows = 25, int columns = 80) {
    using namespace screen_fixture;
    recording_host_install();
    memory_console_install(rows, columns);
    // Copied before the replacements, so operations without a wrapper, such as get_cursor, go
    // straight to the in-memory console.
    g_strict_ops = memory_console_ops;
    g_strict_ops.write_cells = write_cells;
    g_strict_ops.fill_cells = fill_cells;
    g_strict_ops.scroll_up = scroll_up;
    g_strict_ops.scroll_down = scroll_down;
    g_strict_ops.set_cursor = set_cursor;
    // Must come after memory_console_install, which puts its own unchecked table in use.
    g_console = &g_strict_ops;
    g_console_violations.clear();

    // Must come after recording_host_install, which sets 25 x 80 again.
    g_host.screenRows = rows;
    g_host.screenColumns = columns;
    g_screen.attribute = 7;
    g_screen.colorFore = g_screen.colorBack = g_screen.colorBold = g_screen.colorUnderline = 0xFF;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    g_screen.wide = false;
    g_screen.narrow = false;
    screen_autoprint_row = nullptr;
    // A failed ASSERT returns from this function only, so it has to return void and its caller
    // carries on.
    ASSERT_EQ(screen_init(), 1);
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { screen_fixture_install(); }
    void TearDown() override { EXPECT_EQ(g_console_violations, ""); }

    // Text may stay queued: call screen_flush or move the cursor before checking row().
    static void put(const std::string& text) {
        screen_put_string(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    }
    static void at(int row, int col) {
        CursorPos p{static_cast<uint16_t>(col), static_cast<uint16_t>(row)};
        screen_set_cursor(&p);
    }
    // Asks the console itself, so cells still queued are not counted in the position.
    static std::pair<int, int> cursor() {
        uint16_t r = 0, c = 0;
        con_get_cursor(&r, &c);
        return {r, c};
    }
    static std::string row(int r) { return memory_console_row_text(r); }
    // Fills every row with its own letter (row 0 'a', row 1 'b', ...).
    static void fill_rows() {
        for (int r = 0; r < g_memory_console.rows; ++r) {
            // Letters repeat after 26 rows: row 24 gets 'y', row 26 'a' again.
            uint8_t cell[2] = {static_cast<uint8_t>('a' + r % 26), 7};
            con_fill_cells(cell, static_cast<uint16_t>(g_memory_console.columns), static_cast<uint16_t>(r), 0);
        }
    }
};
