// Pending cells, wrapping, scrolling, erasing and save/restore of the
// screen layer against the in-memory console.
#include "telnet/emulation/tests/screen_fixture.h"

#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The tests drive the screen layer through put, at and the screen_ calls, then compare the
// in-memory console's rows, attributes and cursor, and the flags in g_screen, with worked-out
// results. Since text is queued, a test flushes or moves the cursor before it reads cells. Rows
// filled with known letters show where each line went after a scroll or an erase. Tests that loop
// over cases either install the fixture again for a clean start or build on the state the step
// before left.
std::string letters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// The 80th character fills column 79 and the cursor stays there with the wrap only noted. The next
// character carries it out: x goes to (1,0) and the cursor to (1,1).
TEST_F(ScreenTest, EightyCharactersLeaveWrapPendingOnColumn79) {
    put(letters(80));
    screen_flush();
    EXPECT_EQ(cursor(), std::make_pair(0, 79));
    EXPECT_TRUE(g_screen.pendingWrap);
    EXPECT_EQ(row(0), letters(80));
    put("x");
    screen_flush();
    EXPECT_EQ(row(1).substr(0, 2), "x ");
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_FALSE(g_screen.pendingWrap);
}

// The wrap on the last row has no row to move to, so everything goes up one line before the 81st
// letter is written. That letter has index 80, and 80 % 26 = 2 gives 'C'.
TEST_F(ScreenTest, EightyFirstCharacterOnBottomRowScrolls) {
    fill_rows();
    at(24, 0);
    put(letters(81));  // the 81st flushes the first 80 on its own
    screen_flush();
    EXPECT_EQ(row(0), std::string(80, 'b'));  // row 0 went off the top
    EXPECT_EQ(row(23), letters(80));
    EXPECT_EQ(row(24), "C" + std::string(79, ' '));
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

// With wrapAtMargin set, filling column 79 moves the cursor on without waiting for another
// character. On the bottom row this means that 80 letters alone already scroll and leave an empty
// last row.
TEST_F(ScreenTest, WrapAtMarginMovesToNextLineAtOnce) {
    g_screen.wrapAtMargin = true;
    put(letters(80));
    screen_flush();
    EXPECT_EQ(cursor(), std::make_pair(1, 0));
    EXPECT_FALSE(g_screen.pendingWrap);

    fill_rows();
    at(24, 0);
    put(letters(80));
    screen_flush();
    EXPECT_EQ(row(23), letters(80));
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(24, 0));
}

// Without wrapping, characters 0 to 78 take their own columns and the other 21 all land in column
// 79, each over the one before. The last, line[99], remains.
TEST_F(ScreenTest, AutoWrapOffKeepsLastCharacterInLastColumn) {
    g_host.autoWrap = 0;
    std::string line;
    // The 100 values differ from each other, so the last column shows which one was kept.
    for (int i = 0; i < 100; ++i) line.push_back(static_cast<char>(0x21 + i));
    put(line);
    screen_flush();
    EXPECT_EQ(row(0).substr(0, 79), line.substr(0, 79));
    EXPECT_EQ(row(0)[79], line[99]);
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(cursor(), std::make_pair(0, 79));
}

// Ten of the 20 letters fit in columns 70 to 79 and the other ten go to the new row. The old row
// 24 ('y') is then row 23, with its first 70 cells unchanged.
TEST_F(ScreenTest, FlushThatWrapsOnBottomRowScrollsOneLine) {
    fill_rows();
    at(24, 70);
    put(letters(20));
    screen_flush();
    EXPECT_EQ(row(22), std::string(80, 'x'));
    EXPECT_EQ(row(23), std::string(70, 'y') + letters(10));
    EXPECT_EQ(row(24), letters(20).substr(10) + std::string(70, ' '));
    EXPECT_EQ(cursor(), std::make_pair(24, 10));
}

// If the wrap survived the move, z would go to the start of row 6 and not to (5,3).
TEST_F(ScreenTest, MovedCursorCancelsPendingWrap) {
    put(letters(80));
    screen_flush();
    ASSERT_TRUE(g_screen.pendingWrap);
    at(5, 3);
    put("z");
    screen_flush();
    EXPECT_EQ(row(5).substr(3, 1), "z");
    EXPECT_FALSE(g_screen.pendingWrap);
}

// Whoever sets the cursor ends a wrap pending from the last column, also
// when it sets it to that same cell: the next character overwrites it.
TEST_F(ScreenTest, EveryCursorSetEndsPendingWrap) {
    const struct {
        const char* name;
        // Made in order before the next character. The second case shows that coming back to
        // (0,79) does not bring the wrap back.
        std::vector<std::pair<int, int>> moves;
        int row, column;  // where the next character lands
    } cases[] = {
        {"to the same cell", {{0, 79}}, 0, 79},
        {"away and back", {{5, 3}, {0, 79}}, 0, 79},
        {"to the last column of another row", {{7, 79}}, 7, 79},
        {"to the start of the next row", {{1, 0}}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty screen and a cursor at (0,0) for the 80 letters to end with a
        // wrap pending.
        screen_fixture_install();
        put(letters(80));
        screen_flush();
        ASSERT_TRUE(g_screen.pendingWrap);
        for (const auto& [r, col] : c.moves) at(r, col);
        EXPECT_FALSE(g_screen.pendingWrap);
        put("z");
        screen_flush();
        EXPECT_EQ(row(c.row)[static_cast<size_t>(c.column)], 'z');
        // In the last case z itself is on row 1, so row 2 is looked at there.
        EXPECT_EQ(row(c.row == 1 ? 2 : 1), std::string(80, ' '));  // nothing went to a next row
        // A z in column 79 leaves the cursor on that column, as a full row does; after (1,0) it is
        // at (1,1).
        EXPECT_EQ(cursor(), std::make_pair(c.row, c.column == 79 ? 79 : c.column + 1));
    }
}

TEST_F(ScreenTest, WrapPrintsTheFullRowWhenAutoPrintIsOn) {
    // Static because a lambda can become a plain function pointer only if it captures nothing. It
    // outlives a run of the test, hence the clear.
    static std::vector<int> printed;
    printed.clear();
    screen_autoprint_row = [](int r) { printed.push_back(r); };
    at(3, 0);
    put(letters(81));
    screen_flush();
    // Letter 81 makes the cursor leave row 3, which prints it. Row 4 holds one letter and is not
    // printed.
    EXPECT_EQ(printed, std::vector<int>{3});
}

// The space is stored as '_' and the underline flag does not reach the cell, whose attribute is
// plain 0x02.
TEST_F(ScreenTest, UnderlinedSpaceBecomesUnderscore) {
    g_screen.attribute = REND_UNDERLINE | 0x02;
    put("a b");
    screen_flush();
    EXPECT_EQ(row(0).substr(0, 3), "a_b");
    EXPECT_EQ(memory_console_attr(0, 1), 0x02);
}

// The clamped position is stored in the caller's struct as well, so the caller sees where the
// cursor really is: (200,200) becomes (24,79).
TEST_F(ScreenTest, SetCursorClampsAndWritesBack) {
    CursorPos p{200, 200};
    screen_set_cursor(&p);
    EXPECT_EQ(p.row, 24);
    EXPECT_EQ(p.column, 79);
    EXPECT_EQ(cursor(), std::make_pair(24, 79));
}

// There is no screen_flush here: the move itself must write abc at the old position, or the text
// would come out at (10,10).
TEST_F(ScreenTest, CursorMovesFlushPendingCellsFirst) {
    put("abc");
    at(10, 10);
    EXPECT_EQ(row(0).substr(0, 3), "abc");
    EXPECT_EQ(g_screen.pendingCount, 0);
}

// Which cells an erase blanks, with the cursor at (row, col) of a screen
// filled with letters.
struct EraseCase {
    const char* name;
    bool display;  // erase_display, else erase_line
    // Modes 0 to 2 erase; 3 for a line and 9 for the display stand for unknown modes, which must
    // leave the screen alone.
    int mode;
    int row, col;
    // Tells whether cell (r, c) must be blank when the cursor is at (row, col). A plain function
    // pointer, so the lambdas below cannot capture.
    bool (*blank)(int r, int c, int row, int col);
};

// Modes 0 and 1 both include the cursor's own cell, hence >= and <=. With the cursor at (5,10),
// line0 blanks columns 10 to 79 and line1 columns 0 to 10. The row 0 case has no full rows above
// the cursor to erase.
const EraseCase kEraseCases[] = {
    {"line0", false, 0, 5, 10, [](int r, int c, int row, int col) { return r == row && c >= col; }},
    {"line1", false, 1, 5, 10, [](int r, int c, int row, int col) { return r == row && c <= col; }},
    {"line2", false, 2, 5, 10, [](int r, int, int row, int) { return r == row; }},
    {"line3", false, 3, 5, 10, [](int, int, int, int) { return false; }},
    {"display0", true, 0, 5, 10,
     [](int r, int c, int row, int col) { return r > row || (r == row && c >= col); }},
    {"display1", true, 1, 5, 10,
     [](int r, int c, int row, int col) { return r < row || (r == row && c <= col); }},
    {"display1_row0", true, 1, 0, 10, [](int r, int c, int, int col) { return r == 0 && c <= col; }},
    {"display2", true, 2, 5, 10, [](int, int, int, int) { return true; }},
    {"display9", true, 9, 5, 10, [](int, int, int, int) { return false; }},
};

class EraseTest : public ScreenTest, public ::testing::WithParamInterface<EraseCase> {};

// Looks at all 2000 cells, so an erase that takes one cell too many or too few fails, and checks
// that the cursor has not moved.
TEST_P(EraseTest, BlanksExactlyItsCells) {
    const EraseCase& e = GetParam();
    fill_rows();
    // Makes the erase attribute differ from the 7 that fill_rows writes, so a blanked cell can be
    // told by its attribute too.
    g_screen.colorBack = 1;  // erase attribute = default 0x17
    at(e.row, e.col);
    if (e.display)
        screen_erase_display(e.mode);
    else
        screen_erase_line(e.mode);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const bool blank = e.blank(r, c, e.row, e.col);
            const char want = blank ? ' ' : static_cast<char>('a' + r);
            // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them.
            ASSERT_EQ(row(r)[c], want) << "row " << r << " col " << c;
            if (blank) {
                ASSERT_EQ(memory_console_attr(r, c), 0x17);
            }
        }
    }
    EXPECT_EQ(cursor(), std::make_pair(e.row, e.col));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, EraseTest, ::testing::ValuesIn(kEraseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With eraseWithCurrent set the blank takes the current attribute, less the bold flag: 0x4E.
TEST_F(ScreenTest, EraseUsesCurrentAttributeWhenAsked) {
    g_host.eraseWithCurrent = 1;
    g_screen.attribute = REND_BOLD | 0x4E;
    screen_erase_line(2);
    EXPECT_EQ(memory_console_attr(0, 0), 0x4E);
}

// Zero and negative counts delete one character. From column 2, a count of 3 takes c, d and e, the
// rest moves left and blanks come in at the right end.
TEST_F(ScreenTest, DeleteChars) {
    struct {
        int n;
        std::string want;
    } cases[] = {
        {0, "abdefghij"},   // 0 deletes one
        {1, "abdefghij"},
        {3, "abfghij"},
        {500, "ab"},        // to the end of the row
        {-4, "abdefghij"},
    };
    for (const auto& c : cases) {
        screen_fixture_install();
        put(std::string("abcdefghij") + std::string(70, '.'));
        at(0, 2);
        screen_delete_chars(c.n);
        std::string expect = c.want;
        // A count of 500 removes the dots as well, leaving "ab" and 78 blanks.
        if (c.n != 500) expect += std::string(70, '.');
        expect.resize(80, ' ');
        EXPECT_EQ(row(0), expect) << "n=" << c.n;
        EXPECT_EQ(cursor(), std::make_pair(0, 2));
    }
}

// Each case makes one console call fail. The delete must then put the call's name and return code
// in the trace and leave the row alone.
TEST_F(ScreenTest, DeleteCharsTracesConsoleFailures) {
    put("abcdef");
    screen_flush();
    static ConsoleOps failing;
    struct Case {
        int (*get_cursor)(uint16_t*, uint16_t*);
        int (*read_cells)(uint8_t*, uint16_t*, uint16_t, uint16_t);
        const char* trace;
    } cases[] = {
        {[](uint16_t*, uint16_t*) { return 87; }, memory_console_ops.read_cells, "Error calling ConCursorQuery, rc=87\n"},
        {memory_console_ops.get_cursor, [](uint8_t*, uint16_t*, uint16_t, uint16_t) { return 5; },
         "Error calling ConCellsRead, rc=5\n"},
    };
    for (const auto& c : cases) {
        // Starts from the table in use, so the calls that do not fail still have their positions
        // checked.
        failing = *g_console;
        failing.get_cursor = c.get_cursor;
        failing.read_cells = c.read_cells;
        const ConsoleOps* saved = g_console;
        g_console = &failing;
        g_host.traceOn = 1;
        g_host.debugFile = std::tmpfile();
        screen_delete_chars(1);
        g_host.traceOn = 0;
        g_console = saved;
        // The C library requires a reposition between writing to a stream and reading from it;
        // this also goes back to the start of the trace.
        std::rewind(g_host.debugFile);
        char text[64] = {};
        EXPECT_NE(std::fgets(text, sizeof text, g_host.debugFile), nullptr);
        EXPECT_STREQ(text, c.trace);
        std::fclose(g_host.debugFile);
        g_host.debugFile = nullptr;
        EXPECT_EQ(row(0).substr(0, 6), "abcdef");  // nothing else happened
    }
}

// The row is full: 3 letters, 76 dots and Z. The insert at column 1 moves b and c right with their
// attributes and pushes Z off. The new blank has 0x1E, not the current 0x07.
TEST_F(ScreenTest, InsertBlankKeepsAttributeAndDropsLastCell) {
    g_screen.attribute = 0x1E;
    put("abc");
    g_screen.attribute = 0x07;
    put(std::string(76, '.') + "Z");
    at(0, 1);
    screen_insert_blank();
    EXPECT_EQ(row(0), "a bc" + std::string(76, '.'));
    EXPECT_EQ(memory_console_attr(0, 1), 0x1E);
    EXPECT_EQ(memory_console_attr(0, 2), 0x1E);
    EXPECT_EQ(cursor(), std::make_pair(0, 1));
}

// A positive count moves lines up and a negative one down, within the region only. Row 19 and row
// 5 are just outside their regions and must keep their letters.
TEST_F(ScreenTest, ScrollRegionAndItsBounds) {
    fill_rows();
    // Bottom 25 is taken as 24. Row 20 gets the old row 21, 'v', and row 24 becomes blank.
    screen_scroll(20, 25, 1);  // bottom = screenRows stops at the last row
    EXPECT_EQ(row(19), std::string(80, 't'));
    EXPECT_EQ(row(20), std::string(80, 'v'));
    EXPECT_EQ(row(23), std::string(80, 'y'));
    EXPECT_EQ(row(24), std::string(80, ' '));

    fill_rows();
    // Rows 2 and 3 move down one, the 'e' of row 4 is lost and row 2 becomes blank.
    screen_scroll(2, 4, -1);
    EXPECT_EQ(row(2), std::string(80, ' '));
    EXPECT_EQ(row(3), std::string(80, 'c'));
    EXPECT_EQ(row(4), std::string(80, 'd'));
    EXPECT_EQ(row(5), std::string(80, 'f'));

    fill_rows();
    screen_scroll(0, 24, 1000);  // more lines than the region clears it
    for (int r = 0; r < 25; ++r) EXPECT_EQ(row(r), std::string(80, ' '));

    fill_rows();
    // None of these five calls may change anything. Bottom 25 passed above with top 20, but 26 is
    // refused, and so is 25 when the top is 25 too.
    screen_scroll(5, 4, 1);    // top past bottom
    screen_scroll(0, 26, 1);   // bottom past the screen
    screen_scroll(-1, 4, 1);
    screen_scroll(0, 24, 0);
    screen_scroll(25, 25, 1);  // only a row past the screen
    for (int r = 0; r < 25; ++r) EXPECT_EQ(row(r), std::string(80, static_cast<char>('a' + r)));
}

// Ten lines from row 23 would reach row 32, so the clearing stops at row 24.
TEST_F(ScreenTest, ClearLinesStaysOnScreen) {
    fill_rows();
    screen_clear_lines(23, 10);
    EXPECT_EQ(row(22), std::string(80, 'w'));
    EXPECT_EQ(row(23), std::string(80, ' '));
    EXPECT_EQ(row(24), std::string(80, ' '));
}

TEST_F(ScreenTest, SaveAndRestoreTheWholeScreen) {
    fill_rows();
    // A cell is two bytes, character then attribute, so this is the attribute at (3,4), index 489.
    // It shows that attributes are saved along with the text.
    g_memory_console.cells[2 * (3 * 80 + 4) + 1] = 0x4F;
    const std::vector<uint8_t> before = g_memory_console.cells;
    at(7, 9);
    put("pending");  // still queued: save writes it first
    const std::vector<uint8_t> withText = [&] {
        std::vector<uint8_t> v = before;
        // Only the character bytes change: the text is written with attribute 7, which fill_rows
        // already gave these cells.
        for (int i = 0; i < 7; ++i) v[2 * (7 * 80 + 9 + i)] = static_cast<uint8_t>("pending"[i]);
        return v;
    }();

    screen_save();
    EXPECT_EQ(g_host.commandMode, 1);
    screen_erase_display(2);
    at(0, 0);
    put("command mode");
    screen_flush();
    screen_restore(1);  // a set flag restores nothing
    EXPECT_EQ(row(0).substr(0, 12), "command mode");

    screen_restore(0);
    EXPECT_EQ(g_memory_console.cells, withText);
    // The saved position is the one after the queued text: column 9 plus 7 characters is 16.
    EXPECT_EQ(cursor(), std::make_pair(7, 16));
    EXPECT_EQ(g_host.commandMode, 0);
}

// Window sizes from the smallest to the largest: the cursor reaches the
// last row and column, text wraps and scrolls there, and whole-screen
// erases and save/restore cover every cell, also where one 16-bit console
// count does not (200 x 500 is 100000 cells).
TEST_F(ScreenTest, EveryWindowSizeIsUsedToItsLastCell) {
    struct Size { int rows, cols; } sizes[] = {{5, 20}, {24, 80}, {60, 200}, {200, 500}, {kMaxRows, kMaxColumns}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.rows) + "x" + std::to_string(z.cols));
        screen_fixture_install(z.rows, z.cols);
        CursorPos far{0xFFFF, 0xFFFF};
        screen_set_cursor(&far);
        EXPECT_EQ(far.column, z.cols - 1);
        EXPECT_EQ(far.row, z.rows - 1);
        CursorPos got{};
        screen_get_cursor(&got);
        EXPECT_EQ(got.column, z.cols - 1);
        EXPECT_EQ(got.row, z.rows - 1);
        put("xy");  // x in the last cell, y wraps and scrolls
        screen_flush();
        EXPECT_EQ(row(z.rows - 2).back(), 'x');
        EXPECT_EQ(row(z.rows - 1)[0], 'y');
        EXPECT_EQ(cursor(), std::make_pair(z.rows - 1, 1));

        fill_rows();
        const std::vector<uint8_t> full = g_memory_console.cells;
        screen_save();
        screen_erase_display(2);
        EXPECT_EQ(row(z.rows - 1), std::string(static_cast<size_t>(z.cols), ' '));
        EXPECT_EQ(row(0), std::string(static_cast<size_t>(z.cols), ' '));
        screen_restore(0);
        EXPECT_EQ(g_memory_console.cells, full);

        at(0, 1);
        screen_erase_display(0);  // all but the first cell
        EXPECT_EQ(row(0), "a" + std::string(static_cast<size_t>(z.cols - 1), ' '));
        EXPECT_EQ(row(z.rows - 1), std::string(static_cast<size_t>(z.cols), ' '));
        fill_rows();
        at(z.rows - 1, z.cols - 2);
        screen_erase_display(1);  // all but the last cell
        EXPECT_EQ(row(0), std::string(static_cast<size_t>(z.cols), ' '));
        EXPECT_EQ(row(z.rows - 1), std::string(static_cast<size_t>(z.cols - 1), ' ') + row(z.rows - 1).back());
        EXPECT_NE(row(z.rows - 1).back(), ' ');
        screen_clear_lines(0, z.rows);
        EXPECT_EQ(row(z.rows - 1), std::string(static_cast<size_t>(z.cols), ' '));
    }
}

TEST_F(ScreenTest, RowTextAndCursorShape) {
    put("hello");
    screen_flush();
    // Exactly one row with no terminating zero, so the string below is built with its length.
    char text[80];
    screen_row_text(0, text);
    EXPECT_EQ(std::string(text, 80), "hello" + std::string(75, ' '));
    screen_show_cursor(1);
    EXPECT_EQ(g_memory_console.shape.attribute, 0xFFFF);
    screen_show_cursor(0);
    EXPECT_EQ(g_memory_console.shape.attribute, 0);
}

// The margin follows the installed size: 132 letters end on column 131 with the wrap pending, and
// x then scrolls the 50-row screen by one.
TEST_F(ScreenTest, Wide132ColumnScreen) {
    screen_fixture_install(50, 132);
    at(49, 0);
    put(letters(132));
    screen_flush();
    EXPECT_EQ(cursor(), std::make_pair(49, 131));
    put("x");
    screen_flush();
    EXPECT_EQ(row(48), letters(132));
    EXPECT_EQ(cursor(), std::make_pair(49, 1));
}

// DECCOLM on an 80-column screen: the console takes 132 columns and the
// screen layer uses them all; going back gives the console its 80 again.
// A console that refuses the mode leaves the width as it was.
TEST_F(ScreenTest, WideModeOnANarrowScreen) {
    screen_set_wide(true);
    EXPECT_EQ(g_memory_console.columns, 132);
    at(3, 0);
    put(letters(132));
    screen_flush();
    EXPECT_EQ(row(3), letters(132));
    // Had the screen layer still wrapped at 80, letters 81 to 132 would be here.
    EXPECT_EQ(row(4), std::string(132, ' '));
    at(3, 120);
    EXPECT_EQ(cursor(), std::make_pair(3, 120));
    at(3, 200);
    EXPECT_EQ(cursor(), std::make_pair(3, 131));
    screen_set_wide(false);
    EXPECT_EQ(g_memory_console.columns, 80);
    at(3, 200);
    EXPECT_EQ(cursor(), std::make_pair(3, 79));

    // Static because g_console still points at it when the test body ends; the next install
    // replaces it.
    static ConsoleOps refusing;
    refusing = *g_console;
    refusing.set_mode = [](const ModeRecord*) { return static_cast<int>(CON_ERROR_MODE); };
    g_console = &refusing;
    screen_set_wide(true);
    // The flag must stay off when the console says no, or the cursor would be allowed past column
    // 79.
    EXPECT_FALSE(g_screen.wide);
    at(3, 200);
    EXPECT_EQ(cursor(), std::make_pair(3, 79));
}

// The screen already has 132 columns, so switching wide on and off neither changes the width nor
// clears the text.
TEST_F(ScreenTest, WideModeKeepsA132ColumnScreen) {
    screen_fixture_install(25, 132);
    put("kept");
    screen_set_wide(true);
    screen_set_wide(false);
    EXPECT_EQ(g_memory_console.columns, 132);
    EXPECT_EQ(row(0).substr(0, 4), "kept");
}

// DECCOLM on a screen 132 columns wide of its own: reset gives the console
// and the screen layer 80 columns (a wider terminal shows them at the left),
// set gives the 132 back, and a new session's own width ends either.
TEST_F(ScreenTest, ColumnModeOnA132ColumnScreen) {
    const struct {
        const char* name;
        void (*act)();
        int columns;  // console and screen layer
        // wide stays false because 132 is this screen's own width; narrow marks the time it is
        // held at 80.
        bool wide, narrow;
    } steps[] = {
        {"DECCOLM reset", [] { screen_set_column_mode(false); }, 80, false, true},
        {"reset again changes nothing", [] { screen_set_column_mode(false); }, 80, false, true},
        {"DECCOLM set", [] { screen_set_column_mode(true); }, 132, false, false},
        {"reset, then the own width", [] { screen_set_column_mode(false); screen_set_wide(false); }, 132, false, false},
        {"reset, then 132 asked", [] { screen_set_column_mode(false); screen_set_wide(true); }, 132, false, false},
    };
    // Installed once, before the loop: the steps run in order on the same screen. "Reset again"
    // needs the narrow state of the first step, and "DECCOLM set" ends it.
    screen_fixture_install(25, 132);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(g_memory_console.columns, s.columns);
        EXPECT_EQ(screen_columns(), s.columns);
        EXPECT_EQ(g_screen.wide, s.wide);
        EXPECT_EQ(g_screen.narrow, s.narrow);
        at(3, 200);
        EXPECT_EQ(cursor(), std::make_pair(3, s.columns - 1));
        at(3, 0);
        put(letters(s.columns + 1));
        screen_flush();
        EXPECT_EQ(row(3), letters(s.columns));
        // The one letter too many wraps to (4,0). It is 'C' at both widths, as 80 % 26 and 132 %
        // 26 are both 2.
        EXPECT_EQ(row(4).substr(0, 2), std::string(1, letters(s.columns + 1).back()) + " ");
        char text[kMaxColumns];
        screen_row_text(3, text);
        EXPECT_EQ(std::string(text, static_cast<size_t>(s.columns)), letters(s.columns));
    }
    // On an 80-column screen DECCOLM reset is its own width: nothing is
    // cleared, no mode is held.
    screen_fixture_install(25, 80);
    put("kept");
    screen_set_column_mode(false);
    EXPECT_FALSE(g_screen.narrow);
    EXPECT_EQ(row(0).substr(0, 4), "kept");
}

TEST_F(ScreenTest, ReadCommandLineUsesCookedModeAndRestores) {
    g_memory_console.kbd.mask = KBD_ECHO_ON | KBD_RAW | KBD_SHIFT_REPORT;
    g_memory_console.lines.push_back("open localhost");
    // Room for the longest line, the newline and the terminating zero.
    char buffer[kCommandLineMax + 2];
    // The length leaves out the newline that is added to the buffer: "open localhost" is 14.
    EXPECT_EQ(read_command_line(buffer), 14);
    EXPECT_STREQ(buffer, "open localhost\n");
    // The caller's keyboard mode must come back unchanged after the line is read.
    EXPECT_EQ(g_memory_console.kbd.mask, KBD_ECHO_ON | KBD_RAW | KBD_SHIFT_REPORT);
    EXPECT_EQ(g_memory_console.ttyOutput, "open localhost\r\n");

    // Longer than the limit: the line is cut to kCommandLineMax characters and still gets its
    // newline.
    g_memory_console.lines.push_back(std::string(300, 'x'));
    EXPECT_EQ(read_command_line(buffer), kCommandLineMax);
    EXPECT_EQ(std::string(buffer), std::string(kCommandLineMax, 'x') + "\n");
}

}  // namespace

namespace {

// screen_put_string queues runs at a time; it must leave exactly what
// character-by-character queueing leaves, across wraps, the bottom row, the
// underline rule and an attribute change between runs.
TEST_F(ScreenTest, PutStringMatchesPutChar) {
    // 250 characters, with spaces for the underline rule and runs longer than a row.
    const std::string text = "ab cd" + std::string(150, 'x') + " e f " + std::string(90, 'y');
    auto draw = [&](bool whole) {
        screen_fixture_install();
        // Only 10 cells are left on row 23. Of the 500 characters drawn in two passes, 80 then
        // fill row 24 and the other 410 scroll the screen six times, so the cursor ends at
        // (24,10).
        at(23, 70);
        for (int pass = 0; pass < 2; ++pass) {
            // There is no flush between the passes, so text of the first may still be queued when
            // the attribute changes; it must keep 0x07.
            screen_set_attribute(pass ? (REND_UNDERLINE | 0x02) : 0x07);
            if (whole) {
                screen_put_string(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
            } else {
                for (unsigned char ch : text) screen_put_char(ch);
            }
        }
        screen_flush();
        return std::make_pair(g_memory_console.cells, cursor());
    };
    auto by_char = draw(false);
    auto by_run = draw(true);
    EXPECT_EQ(by_run.first, by_char.first);
    EXPECT_EQ(by_run.second, by_char.second);
    EXPECT_TRUE(g_console_violations.empty()) << g_console_violations;
}

}  // namespace

namespace {

// screen_put_mapped_held takes printable ASCII sixteen bytes at a time
// where it can: it must stop at exactly the first other byte, whichever
// byte of a block that is, take no more than the row has room for, read
// nothing past the text (the text ends at its buffer's end here, for the
// address sanitizer) and queue what screen_put_char queues for each byte,
// also behind cells already queued.
TEST_F(ScreenTest, PutMappedMatchesPutCharAtEveryStop) {
    struct MapCase {
        const char* name;
        const uint8_t* map;
    };
    static uint8_t dec_like[128];
    for (int b = 0x5F; b < 0x7F; ++b) dec_like[b] = static_cast<uint8_t>(0xB0 + (b & 0x0F));
    dec_like[uint8_t{'Q'}] = ' ';  // a translation to a space is underlined too
    const MapCase maps[] = {{"bytes", nullptr}, {"table", dec_like}};
    const uint8_t stops[] = {0x1B, 0x0D, 0x00, 0x1F, 0x7F, 0x80, 0x9B, 0xFF};
    const std::string words = "lorem ipsum_dolor QsitQ amet,~consectetur {adipiscing} elit sed do eiusmod";
    std::vector<std::string> failures;
    for (const MapCase& m : maps) {
        for (int columns : {80, 132}) {
            for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 75}) {
                for (int stop = 0; stop <= length; ++stop) {
                    for (int start : {0, 1, 48, 63, 64, 70, 79, 116, 131}) {
                        if (start >= columns) continue;
                        for (int queued : {0, 70, columns - 1}) {
                        for (bool underline : {false, true}) {
                            std::vector<uint8_t> text(words.begin(), words.begin() + length);
                            if (stop < length) text[stop] = stops[(stop + length + start) % std::size(stops)];
                            const uint16_t attr = underline ? (REND_UNDERLINE | 0x1E) : 0x1E;
                            auto draw = [&](bool mapped) {
                                screen_fixture_install(25, columns);
                                at(10, start);
                                screen_set_attribute(0x07);
                                for (int q = 0; q < queued; ++q) screen_put_char(static_cast<uint8_t>('A' + q % 26));
                                screen_set_attribute(attr);
                                int taken = 0;
                                if (mapped) {
                                    std::lock_guard g(g_screen.screenLock);
                                    // The exact buffer: one byte read past it is an error.
                                    std::vector<uint8_t> exact(text);
                                    taken = screen_put_mapped_held(m.map, exact.data(), static_cast<int>(exact.size()));
                                } else {
                                    for (uint8_t b : text) {
                                        if (b < 0x20 || b >= 0x7F) break;
                                        screen_put_char(m.map && m.map[b] ? m.map[b] : b);
                                        ++taken;
                                    }
                                }
                                screen_flush();
                                return std::make_tuple(taken, g_memory_console.cells, cursor());
                            };
                            const auto want = draw(false), got = draw(true);
                            if (got != want)
                                failures.push_back(std::string(m.name) + " columns " + std::to_string(columns) +
                                                   " length " + std::to_string(length) + " stop " +
                                                   std::to_string(stop) + " start " + std::to_string(start) +
                                                   " queued " + std::to_string(queued) + (underline ? " underlined" : "") + ": took " +
                                                   std::to_string(std::get<0>(got)) + ", want " +
                                                   std::to_string(std::get<0>(want)));
                        }
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " cases differ, first: " << failures.front();
}

}  // namespace

namespace {

// Moving the cursor after pending cells takes one console call for the
// cells' cursor and none to read it back. Where the console refuses a
// place (a console with fewer rows than the screen), the cursor stays
// where the console last took one, as when each step asked the console.
TEST_F(ScreenTest, CursorAfterPendingCellsOnAConsoleThatRefusesRows) {
    struct Case {
        const char* name;
        int cells;       // queued at row 22, column 70
        int moveToRow;   // -1: only read the cursor
        std::pair<int, int> want;
    };
    const Case cases[] = {
        {"read after cells", 5, -1, {22, 75}},
        {"read after cells that wrap onto the console's last row", 15, -1, {23, 5}},
        {"read after a wrap the console refuses", 95, -1, {23, 70}},
        {"move to a row the console has", 5, 23, {23, 3}},
        {"move to the screen's last row, refused", 5, 24, {22, 75}},
        {"move refused after cells that wrapped", 15, 24, {23, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_fixture_install(25, 80);
        memory_console_install(24, 80);  // no position checks: refusals are the point
        at(22, 70);
        for (int i = 0; i < c.cells; ++i) screen_put_char('x');
        CursorPos p{};
        if (c.moveToRow < 0) {
            screen_get_cursor(&p);
        } else {
            p = CursorPos{3, static_cast<uint8_t>(c.moveToRow)};
            screen_set_cursor(&p);
            screen_get_cursor(&p);
        }
        EXPECT_EQ(std::make_pair(int{p.row}, int{p.column}), c.want);
        EXPECT_EQ(cursor(), c.want);
    }
}

}  // namespace
