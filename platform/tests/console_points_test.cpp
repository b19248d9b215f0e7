// The terminal back end drawing cells that hold code points, read back
// through libvterm's screen (a terminal of its own, fed every byte the back
// end wrote): what the user's terminal shows, cell by cell.
#include "platform/console_terminal.h"
#include "platform/glyphs.h"

#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(uint32_t u) {
    uint8_t b[4];
    return std::string(reinterpret_cast<char*>(b), ntk::utf8_encode(u, b));
}

constexpr uint32_t kZhong = 0x4E2D, kWen = 0x6587, kZi = 0x5B57, kEuro = 0x20AC;

class TerminalPoints : public ::testing::Test {
protected:
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;

    void open_with(const char* lang) {
        unsetenv("TERM");
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang, 1);
        ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        ASSERT_TRUE(console_terminal_open_fds(in[0], out[1]));
        vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        refresh();
    }
    void SetUp() override { open_with("C.UTF-8"); }
    void TearDown() override {
        console_terminal_close();
        for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
        if (vt) vterm_free(vt);
        unsetenv("LANG");
    }
    // The back end's bytes since the last call, given to libvterm too.
    std::string refresh() {
        con_refresh();
        std::string s;
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        vterm_input_write(vt, s.data(), s.size());
        return s;
    }
    // Row r as libvterm shows it: each cell's characters, a wide cell once;
    // trailing blanks dropped.
    std::string shown(int r) {
        std::string s;
        for (int c = 0; c < 80;) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0) s += ' ';
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k) s += utf8(cell.chars[k]);
            c += cell.width > 0 ? cell.width : 1;
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Cells with points at (row, col): the bytes they fall back to, then
    // the points.
    void put(int row, int col, std::initializer_list<CellPoints> points, uint8_t byte = 0xA8) {
        std::string cells;
        for (const CellPoints& p : points) {
            cells += static_cast<char>(p.base == kWideTail ? ' ' : byte);
            cells += '\x07';
        }
        ASSERT_EQ(con_write_cells(reinterpret_cast<const uint8_t*>(cells.data()), static_cast<uint16_t>(cells.size()),
                                  static_cast<uint16_t>(row), static_cast<uint16_t>(col)),
                  0);
        ASSERT_EQ(con_write_points(points.begin(), static_cast<uint16_t>(points.size()), static_cast<uint16_t>(row),
                                   static_cast<uint16_t>(col)),
                  0);
    }
};

TEST_F(TerminalPoints, CharactersWideCharactersAndMarksAreShownAsThemselves) {
    ASSERT_TRUE(con_points_shown());
    put(2, 3, {{kZhong | kWideHead, {}}, {kWideTail, {}}, {kEuro, {}}});
    put(2, 6, {{'e', {0x301, 0x302}}}, 'e');
    refresh();
    EXPECT_EQ(shown(2), "   " + utf8(kZhong) + utf8(kEuro) + "e" + utf8(0x301) + utf8(0x302));
    // Nothing changed: nothing written.
    EXPECT_EQ(refresh(), "");
    // A byte over the right half blanks the left one on the terminal too.
    const uint8_t b[2] = {'b', 7};
    ASSERT_EQ(con_write_cells(b, 2, 2, 4), 0);
    refresh();
    EXPECT_EQ(shown(2), "    b" + utf8(kEuro) + "e" + utf8(0x301) + utf8(0x302));
}

TEST_F(TerminalPoints, ScrollsAndTheHistoryCarryTheCharacters) {
    put(24, 0, {{kWen | kWideHead, {}}, {kWideTail, {}}, {kEuro, {}}});
    refresh();
    // Written and scrolled off the top between two refreshes: painted for
    // the terminal's history all the same.
    put(1, 0, {{kZhong | kWideHead, {}}, {kWideTail, {}}});
    const uint8_t blank[2] = {' ', 7};
    ASSERT_EQ(con_scroll_up(0, 0, 24, 79, 2, blank), 0);
    const std::string s = refresh();
    EXPECT_NE(s.find(utf8(kZhong)), std::string::npos);
    EXPECT_EQ(shown(22), utf8(kWen) + utf8(kEuro));
    EXPECT_EQ(shown(23), "");
    // A region scroll (csr and ri) moves them too.
    ASSERT_EQ(con_scroll_down(10, 0, 23, 79, 1, blank), 0);
    refresh();
    EXPECT_EQ(shown(23), utf8(kWen) + utf8(kEuro));
    EXPECT_EQ(shown(22), "");
}

TEST_F(TerminalPoints, WideCharactersAcrossAWrappedRow) {
    put(5, 78, {{kWen | kWideHead, {}}, {kWideTail, {}}});
    con_row_wrapped(5);
    put(6, 0, {{kZi | kWideHead, {}}, {kWideTail, {}}, {'x', {}}}, 'x');
    const std::string s = refresh();
    EXPECT_EQ(shown(5), std::string(78, ' ') + utf8(kWen));
    EXPECT_EQ(shown(6), utf8(kZi) + "x");
    // Written one after the other with auto margins on: the terminal wraps
    // there itself and keeps the rows one line.
    EXPECT_NE(s.find("\x1b[6;79H\x1b[?7h" + utf8(kWen) + utf8(kZi) + "\x1b[?7l"), std::string::npos) << s;
}

TEST_F(TerminalPoints, TheAlternateScreenAndARedrawKeepThem) {
    put(3, 0, {{kZhong | kWideHead, {}}, {kWideTail, {}}});
    refresh();
    con_host_alternate(true);
    const uint8_t blank[2] = {' ', 7};
    con_fill_cells(blank, 80 * 25, 0, 0);
    put(0, 0, {{kEuro, {}}});
    refresh();
    EXPECT_EQ(shown(0), utf8(kEuro));
    EXPECT_EQ(shown(3), "");
    con_fill_cells(blank, 80 * 25, 0, 0);
    put(3, 0, {{kZhong | kWideHead, {}}, {kWideTail, {}}});
    con_host_alternate(false);
    refresh();
    EXPECT_EQ(shown(3), utf8(kZhong));
    EXPECT_EQ(shown(0), "");
}

TEST(TerminalPointsLocale, ATerminalOutsideUtf8ShowsTheCodePageOnly) {
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "en_US.ISO-8859-1", 1);
    int out[2], in[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_TRUE(console_terminal_open_fds(in[0], out[1]));
    EXPECT_FALSE(con_points_shown());
    const CellPoints p{kEuro, {}};
    EXPECT_NE(con_write_points(&p, 1, 0, 0), 0);
    console_terminal_close();
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    unsetenv("LANG");
}

}  // namespace
