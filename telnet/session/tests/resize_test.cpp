// A resized window: the emulator takes the window's size unless the host
// holds a DECCOLM width, every row's frame follows, and the host is told
// exactly the emulator's size.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/emulation/nvt.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/vt220.h"
#include "telnet/session/telnet_protocol.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

std::string naws(int columns, int rows) {
    return bytes({255, 250, 31, columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF, 255, 240});
}

void output(const std::string& b) {
    emulator_table[g_session.emulatorIndex].output(reinterpret_cast<const uint8_t*>(b.data()),
                                                   static_cast<int>(b.size()));
}

// DECCOLM and window changes in turn: the console, the screen layer and
// the VT frame agree, and NAWS says what they hold.
TEST(Resize, ColumnModeAndWindowAgree) {
    const struct {
        const char* name;
        std::string host;       // from the host first (none: "")
        int windowRows, windowColumns;  // then the window (0: unchanged)
        int rows, columns;      // the console and the screen layer afterwards
        int frameColumns;       // columns of the VT frame (DECCOLM's)
        bool wide;
        std::string told;       // NAWS sent for it
    } steps[] = {
        {"DECCOLM set on 80 columns", "\x1b[?3h", 0, 0, 25, 132, 132, true, ""},
        {"taller window keeps the 132 columns", "", 43, 80, 43, 132, 132, true, naws(132, 43)},
        {"a 150-column window: the same screen", "", 43, 150, 43, 132, 132, true, ""},
        // The host asked for 80: the screen is 80 wide at the window's left.
        {"DECCOLM reset on a 150-column window", "\x1b[?3l", 0, 0, 43, 80, 80, false, ""},
        {"back to 80x25", "", 25, 80, 25, 80, 80, false, naws(80, 25)},
        {"DECCOLM set again", "\x1b[?3h", 0, 0, 25, 132, 132, true, ""},
        {"window of 55 rows and 100 columns", "", 55, 100, 55, 132, 132, true, naws(132, 55)},
        {"DECCOLM reset on 100 columns: 80", "\x1b[?3l", 0, 0, 55, 80, 80, false, ""},
        {"then a window of 24x200 keeps the host's 80", "", 24, 200, 24, 80, 80, false, naws(80, 24)},
        {"DECCOLM reset on that window", "\x1b[?3l", 0, 0, 24, 80, 80, false, ""},
        {"a taller window keeps the host's 80 columns", "", 43, 200, 43, 80, 80, false, naws(80, 43)},
        {"an 80-column window: the same screen", "", 43, 80, 43, 80, 80, false, ""},
        {"then a 132-column window: still 80", "", 50, 132, 50, 80, 80, false, naws(80, 50)},
        {"DECCOLM set: the window's 132", "\x1b[?3h", 0, 0, 50, 132, 132, false, ""},
        {"a 60x200 window is used as it is", "", 60, 200, 60, 200, 200, false, naws(200, 60)},
        {"below 80x24 the host hears the truth", "", 10, 40, 10, 40, 40, false, naws(40, 10)},
        {"smaller than 20x5: the smallest screen", "", 3, 10, 5, 20, 20, false, naws(20, 5)},
        {"the largest window", "", 200, 500, 200, 500, 500, false, naws(500, 200)},
        {"past the largest: 512x256", "", 300, 600, 256, 512, 512, false, naws(512, 256)},
        {"back to 60x200", "", 60, 200, 60, 200, 200, false, naws(200, 60)},
        {"DECCOLM set on 200 columns: 132", "\x1b[?3h", 0, 0, 60, 132, 132, true, ""},
        {"DECCOLM reset on 200 columns: 80", "\x1b[?3l", 0, 0, 60, 80, 80, false, ""},
        {"a 5x20 window keeps the host's 80, shown clipped", "", 5, 20, 5, 80, 80, false, naws(80, 5)},
    };
    fresh_session();
    HostPair host;
    g_session.toggleFlags |= TOGGLE_CONNECTED;
    g_session.optionsEnabled |= OPTBIT_NAWS;
    g_session.emulatorIndex = EMU_VT220;
    output("");
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        output(s.host);
        if (s.windowRows) naws_window_changed(s.windowRows, s.windowColumns);
        EXPECT_EQ(host.take(), s.told);
        EXPECT_EQ(g_memory_console.rows, s.rows);
        EXPECT_EQ(g_memory_console.columns, s.columns);
        EXPECT_EQ(screen_columns(), s.columns);
        EXPECT_EQ(g_screen.wide, s.wide);
        EXPECT_EQ(g_vt220.lastColumn, s.frameColumns - 1);
        EXPECT_EQ(g_vt220.lastRow, s.rows - 1);
        // The far corner is where the cursor can go.
        output("\x1b[999;999HX");
        EXPECT_EQ(g_memory_console.cursorRow, s.rows - 1);
        EXPECT_EQ(g_memory_console.cursorCol, s.columns - 1);
        EXPECT_EQ(memory_console_row_text(s.rows - 1)[static_cast<size_t>(s.columns - 1)], 'X');
        output("\r");
        // Asked again (DO NAWS), the host hears the same size.
        EXPECT_EQ(naws_send_size(), 0);
        EXPECT_EQ(host.take(), naws(s.columns, s.rows));
    }
    g_session.toggleFlags = 0;
    g_session.optionsEnabled = 0;
}

// The VT rows' tab stops when the screen gains columns, by a larger
// window or by DECCOLM: the gained columns get the power-up stops (every
// 8 columns), stops of the kept columns stay as
// the host left them (HTS at 20, TBC at 8); columns lost and gained again
// are new.
TEST(Resize, VtTabStopsOfGainedColumns) {
    const struct {
        int from, to;  // cursor column before and after one TAB (from 0)
    } wide[] = {{0, 16}, {16, 20}, {20, 24}, {72, 80}, {78, 80}, {79, 80}, {80, 88}, {120, 128}, {128, 131}, {130, 131}},
      narrow[] = {{0, 16}, {16, 20}, {72, 79}, {78, 79}};
    auto tab_from = [](int column) {
        output("\x1b[3;" + std::to_string(column + 1) + "H\t");
        return static_cast<int>(g_memory_console.cursorCol);
    };
    for (const int row : {EMU_VT220, EMU_VT100}) {
        for (const bool deccolm : {false, true}) {
            SCOPED_TRACE(std::string(row == EMU_VT220 ? "vt220" : "vt100") + (deccolm ? " DECCOLM" : " window"));
            fresh_session();
            g_session.emulatorIndex = row;
            output("");
            output("\x1b[1;21H\x1bH\x1b[1;9H\x1b[g");  // HTS at 20, TBC at 8
            auto grow = [&] { deccolm ? output("\x1b[?3h") : naws_window_changed(25, 132); };
            auto shrink = [&] { deccolm ? output("\x1b[?3l") : naws_window_changed(25, 80); };
            grow();
            ASSERT_EQ(g_memory_console.columns, 132);
            for (const auto& c : wide) EXPECT_EQ(tab_from(c.from), c.to) << "from " << c.from;
            output("\x1b[1;101H\x1bH");  // HTS at 100, lost with its column
            shrink();
            ASSERT_EQ(g_memory_console.columns, 80);
            for (const auto& c : narrow) EXPECT_EQ(tab_from(c.from), c.to) << "from " << c.from;
            grow();
            EXPECT_EQ(tab_from(96), 104);
            EXPECT_EQ(tab_from(16), 20);
        }
    }
}

// The pxt and nvt rows take the new size at once: positioning, tab stops
// and scrolling reach the new last row and column, and back.
TEST(Resize, PxtAndNvtFramesFollow) {
    for (const int row : {EMU_PXT, EMU_NVT}) {
        SCOPED_TRACE(row == EMU_PXT ? "pxt" : "nvt");
        fresh_session();
        g_session.emulatorIndex = row;
        g_nvt.state = NVT_GROUND;
        g_pxt.state = PXT_GROUND;
        output("");
        for (const auto& [rows, columns] : {std::pair{25, 132}, std::pair{43, 132}, std::pair{43, 80}, std::pair{50, 132},
                                            std::pair{60, 200}, std::pair{5, 20}, std::pair{30, 100}, std::pair{200, 500},
                                            std::pair{24, 80}}) {
            SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
            naws_window_changed(rows, columns);
            ASSERT_EQ(g_memory_console.rows, rows);
            ASSERT_EQ(g_memory_console.columns, columns);
            output("\x1b[999;999HX");  // in the last cell
            EXPECT_EQ(memory_console_row_text(row == EMU_PXT ? rows - 2 : rows - 1)[columns - 1], 'X');  // pxt wraps at once
            output("\x1b[999;999H");
            EXPECT_EQ(g_memory_console.cursorRow, rows - 1);
            EXPECT_EQ(g_memory_console.cursorCol, columns - 1);
            // Tab stops of the new width: the last one before the last column.
            output("\x1b[1;1H" + std::string(80, '\t') + "T");
            EXPECT_EQ(memory_console_row_text(0)[columns - 1], 'T');
            // A line feed on the new last row scrolls the whole screen.
            output("\x1b[" + std::to_string(rows) + ";1Hend\n");
            EXPECT_EQ(memory_console_row_text(rows - 2).substr(0, 3), "end");
        }
    }
}

}  // namespace
