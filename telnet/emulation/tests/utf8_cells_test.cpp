// UTF-8 host mode on a console that shows code points, in every row: a
// character beyond the code page is itself, a wide one takes two cells, a
// mark joins the cell before; erases, overwrites, inserts and deletes never
// leave half of a wide character. With the mode off, or on a console that
// shows the code page only, the cells are what they were.
#include "platform/cell_grid.h"
#include "platform/char_width.h"
#include "telnet/emulation/tests/utf8_rows_fixture.h"
#include "telnet/emulation/tests/vt220_fixture.h"

#include <cstdio>

namespace {

void fresh_rows() { utf8_fresh_rows(); }
void points_on() {
    fresh_rows();
    g_host.utf8Host = 1;
    g_memory_console.pointsShown = true;
}

constexpr int kAllRows[] = {EMU_VT220, EMU_ANSI, EMU_VT100, EMU_PXT, EMU_NVT};
constexpr int kVtRows[] = {EMU_VT220, EMU_ANSI, EMU_VT100};

// Trailing blanks dropped.
std::string shown(int r) {
    std::string s = memory_console_row_utf8(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every right half stands behind its left half, every wide character has
// both: the "" answer.
std::string halves_broken() {
    std::string out;
    for (int r = 0; r < g_memory_console.rows; ++r)
        for (int c = 0; c < g_memory_console.columns; ++c) {
            const CellPoints p = memory_console_points(r, c);
            const bool head = ntk::grid_wide_head(p);
            const bool nextTail = c + 1 < g_memory_console.columns && memory_console_points(r, c + 1).base == kWideTail;
            const bool tail = p.base == kWideTail;
            const bool prevHead = c > 0 && ntk::grid_wide_head(memory_console_points(r, c - 1));
            if ((head && !nextTail) || (tail && !prevHead) || (head && ntk::char_columns(p.base & kCellChar) != 2))
                out += "(" + std::to_string(r) + "," + std::to_string(c) + ")";
        }
    return out;
}

struct CellsCase {
    const char* name;
    std::string prefix;  // fed before input (not split)
    std::string input;
    std::string row0, row1;  // as shown, trailing blanks dropped
    int col;                 // cursor column after
    int row = 0;             // cursor row after
};

void check(const CellsCase& c, int row) {
    SCOPED_TRACE(std::string(c.name) + " (" + emulator_names[row] + ")");
    feed_all_splits(c.prefix, c.input, row, points_on);
    EXPECT_EQ(shown(0), c.row0);
    EXPECT_EQ(shown(1), c.row1);
    EXPECT_EQ(cursor(), std::make_pair(c.row, c.col));
    EXPECT_EQ(halves_broken(), "");
    EXPECT_EQ(g_console_violations, "");
}

const std::string x79(79, 'x');

TEST(CellsUtf8, CharactersTakeTheirOwnWidthInEveryRow) {
    const CellsCase cases[] = {
        {"wide character: two cells", "", "\xe4\xb8\xad" "x", "\xe4\xb8\xad" "x", "", 3},
        {"not in the code page: itself", "", "\xe2\x82\xac" "x", "\xe2\x82\xac" "x", "", 2},
        {"in the code page: its byte", "", "caf\xc3\xa9", "caf\xc3\xa9", "", 4},
        {"emoji: two cells", "", "\xf0\x9f\x98\x80" "x", "\xf0\x9f\x98\x80" "x", "", 3},
        {"combining mark joins the letter", "", "e\xcc\x81x", "e\xcc\x81x", "", 2},
        {"mark joins a wide character", "", "\xe4\xb8\xad\xcc\x81" "x", "\xe4\xb8\xad\xcc\x81" "x", "", 3},
        {"marks past three are dropped", "", "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84" "b",
         "a\xcc\x81\xcc\x82\xcc\x83" "b", "", 2},
        {"mark in a later block joins the same cell", "a", "\xcc\x81", "a\xcc\x81", "", 1},
        {"joiner and variation selector join the cell before", "",
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xef\xb8\x8f",
         "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xef\xb8\x8f", "", 4},
        {"mark at the start of a row has nothing to join", "", "\xcc\x81" "a", "a", "", 1},
        {"wide character in the last column goes to the next row", x79, "\xe4\xb8\xad", x79,
         "\xe4\xb8\xad", 2, 1},
        {"wide character filling the row", std::string(78, 'x'), "\xe4\xb8\xad" "y",
         std::string(78, 'x') + "\xe4\xb8\xad", "y", 1, 1},
        {"ill-formed bytes: one U+FFFD each", "", "\xc3" "A\x80", "\xef\xbf\xbd" "A\xef\xbf\xbd", "", 3},
    };
    for (const CellsCase& c : cases)
        for (const int row : kAllRows) check(c, row);
    g_host.utf8Host = 0;
}

TEST(CellsUtf8, EditingNeverLeavesHalfAWideCharacter) {
    const std::string zhong = "\xe4\xb8\xad", wen = "\xe6\x96\x87";
    const CellsCase cases[] = {
        {"overwriting the left half", zhong + wen, "\r" "a", "a " + wen, "", 1},
        {"overwriting the right half", zhong + wen, "\x1b[1;2Hb", " b" + wen, "", 2},
        {"wide over the second half of another", zhong + wen, "\x1b[1;2H" + zhong, " " + zhong, "", 3},
        {"erase to the end from the right half", zhong + wen, "\x1b[1;4H\x1b[K", zhong, "", 3},
        {"erase to the start from the left half", zhong + wen, "\x1b[1;3H\x1b[1K", "", "", 2},
        {"erase characters over the left half", zhong + "x", "\r\x1b[1X", "  x", "", 0},
        {"erase characters over the right half", zhong + "x", "\x1b[1;2H\x1b[1X", "  x", "", 1},
        {"insert inside a pair blanks it", zhong + "x", "\x1b[1;2H\x1b[@", "   x", "", 1},
        {"insert before a pair moves it whole", zhong + "x", "\r\x1b[2@", "  " + zhong + "x", "", 0},
        {"insert pushing a left half to the edge", std::string(78, 'x') + zhong, "\x1b[1;1H\x1b[@",
         " " + std::string(78, 'x'), "", 0},
        {"delete from the left half", zhong + "x", "\r\x1b[P", " x", "", 0},
        {"delete before a pair moves it whole", "ab" + zhong + "x", "\r\x1b[P", "b" + zhong + "x", "", 0},
        {"without wrap a wide character takes the last two columns", "\x1b[?7l" + std::string(80, 'x'),
         zhong, std::string(78, 'x') + zhong, "", 79},
        {"line feed scrolls pairs with their rows", "\x1b[25;1H" + zhong, "\n\x1b[24;1H\x1b[2Ka",
         "", "", 1, 23},
    };
    for (const CellsCase& c : cases)
        for (const int row : kVtRows) check(c, row);
    // The VT100 row has no insert mode.
    const CellsCase insert = {"insert mode makes room for both cells", "ab", "\r\x1b[4h" + zhong + "\x1b[4l",
                              zhong + "ab", "", 2};
    for (const int row : {EMU_VT220, EMU_ANSI}) check(insert, row);
    g_host.utf8Host = 0;
}

TEST(CellsUtf8, ScrolledAndRestoredScreensKeepTheirCharacters) {
    for (const int row : kAllRows) {
        SCOPED_TRACE(emulator_names[row]);
        vt220_fixture_install(row);
        points_on();
        feed("\xe4\xb8\xad\xe6\x96\x87\r\n\xe2\x82\xac" "e\xcc\x81");
        for (int i = 0; i < 24; ++i) feed("\r\n");
        // Two lines scrolled up by one: the first is gone, the second on row 0.
        EXPECT_EQ(shown(0), "\xe2\x82\xac" "e\xcc\x81");
        EXPECT_EQ(halves_broken(), "");
        feed("\xe4\xb8\xad" "x");
        const std::string before = shown(0) + "|" + shown(24);
        EXPECT_NE(before.find("\xe4\xb8\xad" "x"), std::string::npos);
        screen_save();
        con_fill_cells(reinterpret_cast<const uint8_t*>(" \x07"), 80 * 25, 0, 0);
        EXPECT_EQ(shown(0), "");
        screen_restore(0);
        EXPECT_EQ(shown(0) + "|" + shown(24), before);
        EXPECT_EQ(halves_broken(), "");
    }
    g_host.utf8Host = 0;
}

// The 8-bit paths are unchanged: the same bytes give the same cells
// whether or not the console could show code points, and no points at all.
TEST(CellsUtf8, EightBitTextIsUnchangedByteForByte) {
    std::string stream;
    for (int b = 0x20; b < 0x100; ++b) stream += static_cast<char>(b);
    stream += "\r\n\x1b[1;5H\x1b[2@\xe4\xb8\xad\x1b[P\x1b[3X\x1b[K\r\n\x1b[4h\xc3\xa9\x1b[4l\x1b[?7l";
    stream += std::string(100, 'z') + "\x1b[r\x1b[25;1H\n\n";
    for (const int row : kAllRows) {
        SCOPED_TRACE(emulator_names[row]);
        vt220_fixture_install(row);
        fresh_rows();
        feed(stream);
        const EmulatorSnapshot plain = snapshot();
        vt220_fixture_install(row);
        fresh_rows();
        g_memory_console.pointsShown = true;
        feed(stream);
        EXPECT_TRUE(snapshot() == plain);
        EXPECT_TRUE(g_memory_console.points.empty());
    }
}

// A console that shows the code page only keeps the code page's cells in
// UTF-8 host mode: one replacement cell for a wide character.
TEST(CellsUtf8, ConsoleWithoutPointsFallsBackToTheCodePage) {
    for (const int row : kAllRows) {
        SCOPED_TRACE(emulator_names[row]);
        vt220_fixture_install(row);
        fresh_rows();
        g_host.utf8Host = 1;
        feed("\xe4\xb8\xad\xe2\x82\xac" "e\xcc\x81x");
        EXPECT_EQ(row_text(0).substr(0, 5), "\xa8\xa8" "ex ");
        EXPECT_EQ(cursor(), std::make_pair(0, 4));
    }
    g_host.utf8Host = 0;
}

}  // namespace
