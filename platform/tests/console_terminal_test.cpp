// The terminal back end rendering into a pipe: the exact bytes a terminal
// receives for a known cell array.
#include "platform/console_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <thread>

namespace {

class TerminalRender : public ::testing::Test {
protected:
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};

    void SetUp() override {
        // The recordings here are of the built-in (xterm) table.
        unsetenv("TERM");
        ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_TRUE(console_terminal_open_fds(in[0], out[1]));
        EXPECT_EQ(drain(), "\x1b[r\x1b=\x1b[?7l\x1b[0m\x1b[2J");
    }
    void TearDown() override {
        console_terminal_close();
        for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    }
    std::string drain() {
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        return s;
    }
    // Full first frame out of the way.
    void first_frame() {
        con_refresh();
        drain();
    }
};

TEST_F(TerminalRender, FirstFrameIsBlankScreenInDefaultColours) {
    ModeRecord m;
    ASSERT_EQ(con_get_mode(&m), 0);
    EXPECT_EQ(m.rows, 25);  // a pipe has no size
    EXPECT_EQ(m.columns, 80);
    con_refresh();
    std::string s = drain();
    std::string expect = "\x1b[0m\x1b[2J\x1b[?25l\x1b[1;1H\x1b[0;37;40m" + std::string(80 * 25, ' ') + "\x1b[1;1H\x1b[?25h";
    // Rows follow each other without a CUP only while the cursor is known;
    // the last column leaves it unknown, so every row starts with one.
    // The normal screen is painted, never cleared (a clear would push it
    // into the history of terminals that keep what a clear removes).
    std::string rows = "\x1b[?25l";
    for (int r = 1; r <= 25; ++r) {
        rows += "\x1b[" + std::to_string(r) + ";1H";
        if (r == 1) rows += "\x1b[0;37;40m";
        rows += std::string(80, ' ');
    }
    rows += "\x1b[1;1H\x1b[?25h";
    EXPECT_EQ(s, rows);
}

TEST_F(TerminalRender, ChangedCellsOnlyWithGlyphsAndAnsiColours) {
    first_frame();
    // Double-line box corner pieces: yellow on blue, then bright white on red.
    const uint8_t cells[] = {0xC9, 0x1E, 0xCD, 0x1E, 0xBB, 0x4F};
    ASSERT_EQ(con_write_cells(cells, sizeof cells, 2, 3), 0);
    ASSERT_EQ(con_set_cursor(10, 0), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[3;4H\x1b[0;93;44m\u2554\u2550\x1b[0;97;41m\u2557\x1b[11;1H");
    // Nothing changed: nothing written.
    con_refresh();
    EXPECT_EQ(drain(), "");
    // Reads return what was written.
    uint8_t back[6];
    uint16_t n = sizeof back;
    ASSERT_EQ(con_read_cells(back, &n, 2, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), n), std::string(reinterpret_cast<const char*>(cells), 6));
}

TEST_F(TerminalRender, FullWidthScrollsAreReplayedNotRepainted) {
    first_frame();
    const uint8_t x[2] = {'x', 0x07}, blank[2] = {' ', 0x07};
    ASSERT_EQ(con_write_cells(x, 2, 24, 0), 0);
    con_refresh();
    drain();
    ASSERT_EQ(con_scroll_up(0, 0, 24, 79, 1, blank), 0);
    con_refresh();
    // The whole screen: an index at the bottom row scrolls the terminal
    // itself (the top line goes to its history); then only the new row.
    EXPECT_EQ(drain(), "\x1b[25;1H\x1b" "D\x1b[25;1H" + std::string(80, ' ') + "\x1b[1;1H");
    ASSERT_EQ(con_scroll_down(5, 0, 9, 79, 2, blank), 0);
    con_refresh();
    std::string s = drain();
    EXPECT_EQ(s.substr(0, 20), "\x1b[6;10r\x1b[6;1H\x1bM\x1bM\x1b[r");
    // A part-width scroll is painted cell by cell: x moves from row 3 to 2.
    ASSERT_EQ(con_write_cells(x, 2, 3, 5), 0);
    con_refresh();
    drain();
    ASSERT_EQ(con_scroll_up(0, 5, 24, 10, 1, blank), 0);
    con_refresh();
    s = drain();
    EXPECT_EQ(s.find("r\x1b"), std::string::npos) << s;
    EXPECT_EQ(s, "\x1b[3;6Hx\x1b[4;6H \x1b[1;1H");
}

TEST_F(TerminalRender, WaitingForAKeyStillShowsWhatOthersDraw) {
    first_frame();
    KeyEvent k{};
    std::thread reader([&] { kbd_read_key(&k, 0); });
    usleep(50 * 1000);
    const uint8_t cell[2] = {'R', 0x07};
    ASSERT_EQ(con_write_cells(cell, 2, 7, 7), 0);  // no refresh from the drawing side
    usleep(300 * 1000);
    EXPECT_NE(drain().find("\x1b[8;8HR"), std::string::npos);
    ASSERT_EQ(write(in[1], "z", 1), 1);
    reader.join();
    EXPECT_EQ(k.character, 'z');
}

TEST_F(TerminalRender, ControlCodesAreShownAsGlyphsNeverSent) {
    first_frame();
    struct Row { uint8_t ch; uint8_t attr; const char* expect; } rows[] = {
        {0x1B, 0x07, "\u2190"},                // ESC as its arrow glyph (attribute 7 is current)
        {0x07, 0x07, "\u2022"},                // BEL as a bullet
        {0x7F, 0x07, "\u2302"},                // DEL as a house
        {0x9B, 0x07, "\u00a2"},                // CSI byte as cent sign
        {0x00, 0x07, " "},
        {0x41, 0x87, "\x1b[0;37;40;5mA"},      // blink
        {0x42, 0x70, "\x1b[0;30;47mB"},        // reverse-video colours
        {0x43, 0x0C, "\x1b[0;91;40mC"},        // bright red
    };
    std::string expect = "\x1b[1;1H";
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        uint8_t cell[2] = {rows[i].ch, rows[i].attr};
        ASSERT_EQ(con_write_cells(cell, 2, 0, static_cast<uint16_t>(i)), 0);
        expect += rows[i].expect;
    }
    expect += "\x1b[1;1H";
    con_refresh();
    EXPECT_EQ(drain(), expect);
}

TEST_F(TerminalRender, CodePage850AndHiddenCursor) {
    first_frame();
    ASSERT_EQ(con_set_codepage(850), 0);
    ASSERT_EQ(con_set_codepage(1252), CON_ERROR_INVALID);
    CursorShape hidden{6, 7, 1, 0xFFFF};
    ASSERT_EQ(con_set_cursor_shape(&hidden), 0);
    const uint8_t cell[2] = {0xD5, 0x07};  // dotless i in 850, a box piece in 437
    ASSERT_EQ(con_write_cells(cell, 2, 24, 79), 0);
    con_refresh();
    // A new code page repaints everything; the cursor stays hidden.
    std::string s = drain();
    EXPECT_EQ(s.substr(0, 6), "\x1b[?25l");
    EXPECT_EQ(s.substr(s.size() - 88), "\x1b[25;1H" + std::string(79, ' ') + "\u0131");
    EXPECT_EQ(s.find("\x1b[?25h"), std::string::npos);
    CursorShape shown{6, 7, 1, 0};
    ASSERT_EQ(con_set_cursor_shape(&shown), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[1;1H\x1b[?25h");
}

TEST_F(TerminalRender, TeletypeScrollBeepAndModes) {
    first_frame();
    ASSERT_EQ(con_set_cursor(24, 0), 0);
    ASSERT_EQ(con_write_tty("ab\r\ncd\a", 7), 0);
    char row[3] = {};
    uint16_t n = 2;
    ASSERT_EQ(con_read_chars(row, &n, 23, 0), 0);
    EXPECT_STREQ(row, "ab");
    ASSERT_EQ(con_read_chars(row, &n, 24, 0), 0);
    EXPECT_STREQ(row, "cd");
    con_refresh();
    std::string s = drain();
    EXPECT_EQ(s.back(), '\a');
    ASSERT_EQ(con_beep(800, 100), 0);
    EXPECT_EQ(drain(), "\a");

    ModeRecord m{};
    m.rows = 30;
    m.columns = 80;
    EXPECT_EQ(con_set_mode(&m), CON_ERROR_MODE);
    m.rows = 50;
    m.columns = 132;
    EXPECT_EQ(con_set_mode(&m), 0);  // a pipe has no size to check against
    EXPECT_EQ(drain(), "\x1b[8;50;132t");
    ASSERT_EQ(con_get_mode(&m), 0);
    EXPECT_EQ(m.rows, 50);
    EXPECT_EQ(m.columns, 132);
    EXPECT_EQ(con_is_window(), 1);
}

TEST_F(TerminalRender, KeysFromTheTerminal) {
    ASSERT_EQ(write(in[1], "a\x1b[A\x1b", 5), 5);
    KeyEvent k;
    ASSERT_EQ(kbd_read_key(&k, 0), 0);
    EXPECT_EQ(k.character, 'a');
    EXPECT_EQ(k.scan, 0x1E);
    ASSERT_EQ(kbd_read_key(&k, 0), 0);
    EXPECT_EQ(k.character, 0xE0);
    EXPECT_EQ(k.scan, 0x48);
    EXPECT_EQ(k.status, KEY_STATUS_FINAL | KEY_STATUS_EXTENDED);
    // The lone ESC arrives once the terminal stays quiet.
    ASSERT_EQ(kbd_read_key(&k, 0), 0);
    EXPECT_EQ(k.character, 0x1B);
    EXPECT_EQ(k.scan, 0x01);
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    EXPECT_EQ(k.status, 0);

    // A sequence whose end is already waiting when the program looks late
    // (telnet polls every 100 ms) is still one key.
    ASSERT_EQ(write(in[1], "\x1b[", 2), 2);
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    EXPECT_EQ(k.status, 0);
    usleep(80 * 1000);
    ASSERT_EQ(write(in[1], "B", 1), 1);
    usleep(80 * 1000);
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    EXPECT_EQ(k.character, 0xE0);
    EXPECT_EQ(k.scan, 0x50);
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    EXPECT_EQ(k.status, 0);

    ASSERT_EQ(write(in[1], "ab\x7f" "c\x15xyz\r", 9), 9);
    char line[8];
    LineLength len{2, 0};  // room for two characters only
    ASSERT_EQ(kbd_read_line(line, &len), 0);
    EXPECT_EQ(std::string(line, len.returned), "xy");
    char echoed[4] = {};
    uint16_t n = 3;
    ASSERT_EQ(con_read_chars(echoed, &n, 0, 0), 0);
    EXPECT_STREQ(echoed, "xy ");

    close(in[1]);
    in[1] = -1;
    EXPECT_EQ(kbd_read_key(&k, 0), CON_ERROR_NO_CONSOLE);
}

}  // namespace

namespace {

// A resized window keeps the screen's text from the top left; when the
// cursor's row would fall off the bottom the rows move up with it.
TEST_F(TerminalRender, FitKeepsTheScreenAndTheCursorRow) {
    auto letters = [] {
        uint16_t rows = 0, cols = 0;
        ModeRecord m;
        con_get_mode(&m);
        rows = m.rows;
        cols = m.columns;
        for (uint16_t r = 0; r < rows; ++r) {
            const uint8_t cell[2] = {static_cast<uint8_t>('a' + r % 26), 7};
            con_fill_cells(cell, cols, r, 0);
        }
    };
    auto row_text = [](uint16_t row, uint16_t count) {
        std::string s(count, '?');
        con_read_chars(s.data(), &count, row, 0);
        s.resize(count);
        return s;
    };
    const struct {
        int fromRows, fromCols;    // the screen before, every row its own letter
        int cursorRow, cursorCol;  // and its cursor
        int rows, cols;            // the new screen
        int firstLetterRow;        // old row now shown on row 0
        int keptColumns;           // text columns of each kept row
        int keptRows;              // rows holding old text
        int atRow, atCol;          // the cursor after it
    } steps[] = {
        {25, 80, 10, 5, 25, 132, 0, 80, 25, 10, 5},     // wider: text on the left, cursor stays
        {25, 132, 24, 100, 43, 80, 0, 80, 25, 24, 79},  // taller and narrower: blank rows below
        {43, 80, 40, 3, 25, 80, 16, 80, 25, 24, 3},     // shorter, cursor low: rows move up with it
        {25, 80, 2, 0, 24, 80, 0, 80, 24, 2, 0},        // shorter, cursor high: the bottom row goes
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
        ASSERT_TRUE(console_terminal_fit(s.fromRows, s.fromCols));
        letters();
        ASSERT_EQ(con_set_cursor(static_cast<uint16_t>(s.cursorRow), static_cast<uint16_t>(s.cursorCol)), 0);
        ASSERT_TRUE(console_terminal_fit(s.rows, s.cols));
        ModeRecord m;
        ASSERT_EQ(con_get_mode(&m), 0);
        EXPECT_EQ(m.rows, s.rows);
        EXPECT_EQ(m.columns, s.cols);
        for (int r = 0; r < s.rows; ++r) {
            const std::string text = row_text(static_cast<uint16_t>(r), static_cast<uint16_t>(s.cols));
            if (r < s.keptRows) {
                const char letter = static_cast<char>('a' + (r + s.firstLetterRow) % 26);
                EXPECT_EQ(text.substr(0, static_cast<size_t>(s.keptColumns)), std::string(static_cast<size_t>(s.keptColumns), letter)) << r;
                EXPECT_EQ(text.substr(static_cast<size_t>(s.keptColumns)), std::string(static_cast<size_t>(s.cols - s.keptColumns), ' ')) << r;
            } else {
                EXPECT_EQ(text, std::string(static_cast<size_t>(s.cols), ' ')) << r;
            }
        }
        uint16_t row = 0, col = 0;
        con_get_cursor(&row, &col);
        EXPECT_EQ(row, s.atRow);
        EXPECT_EQ(col, s.atCol);
    }
}

}  // namespace

namespace {

// A row the host's text wrapped out of is joined to the next on the
// terminal: its last cell and the next row's first are written with auto
// margins on (DECAWM, ?7h), so the terminal wraps there itself.
TEST_F(TerminalRender, WrappedRowsAreWrittenAcrossTheMargin) {
    first_frame();
    const uint8_t a[2] = {'a', 0x07}, b[2] = {'b', 0x07};
    ASSERT_EQ(con_write_cells(a, 2, 3, 79), 0);
    con_row_wrapped(3);
    ASSERT_EQ(con_write_cells(b, 2, 4, 0), 0);
    ASSERT_EQ(con_set_cursor(4, 1), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[4;80H\x1b[?7hab\x1b[?7l\x1b[5;2H");
    // Only the next row's first cell changed: the pair is written again.
    const uint8_t c[2] = {'c', 0x07};
    ASSERT_EQ(con_write_cells(c, 2, 4, 0), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[4;80H\x1b[?7hac\x1b[?7l\x1b[5;2H");
    // The host writing the last cell anew ends the wrap.
    ASSERT_EQ(con_write_cells(b, 2, 3, 79), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[4;80Hb\x1b[5;2H");
    // A wrap moves with its row in a whole-screen scroll.
    con_row_wrapped(3);
    ASSERT_EQ(con_scroll_up(0, 0, 24, 79, 1, a), 0);
    ASSERT_EQ(con_write_cells(b, 2, 3, 0), 0);
    con_refresh();
    const std::string s = drain();
    EXPECT_NE(s.find("\x1b[3;80H\x1b[?7hbb\x1b[?7l"), std::string::npos) << s;
}

}  // namespace
