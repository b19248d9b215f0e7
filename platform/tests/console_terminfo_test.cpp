// The terminal back end follows TERM's terminfo entry: the bytes written
// for one short session, recorded per terminal type. The expected strings
// are the entries' capabilities as infocmp(1) prints them (ncurses 6.4).
#include "platform/console_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct TermRow {
    const char* name;   // test name
    const char* term;   // TERM (nullptr: unset)
    std::string enter;  // written at open, after the scrolling region is reset
    std::string sgr1E;  // SGR of attribute 0x1E (bright yellow on blue)
    std::string ind;    // scroll up one line (at the bottom row)
    bool erase_ends;    // a blank row is erased with el (bce)
    std::string smcup, rmcup;  // the host's alternate screen (empty: none)
    bool asks_size;     // xterm's resize request (CSI 8;r;c t)
    std::string restore;  // written at close, before the cursor goes below the screen
};

const std::string kBuiltinEnter = "\x1b=\x1b[?7l\x1b[0m\x1b[2J";
const std::string kBuiltinRestore = "\x1b[0m\x1b[?25h\x1b>\x1b[?7h";

const TermRow kRows[] = {
    {"xterm_256color", "xterm-256color", "\x1b[?1h\x1b=\x1b[?7l\x1b(B\x1b[m\x1b[H\x1b[2J", "\x1b[0;93;44m", "\n", true,
     "\x1b[?1049h\x1b[22;0;0t", "\x1b[?1049l\x1b[23;0;0t", true, "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?7h"},
    // Eight colours: intensity goes as bold; no auto-margin control; no bce.
    {"screen", "screen", "\x1b[?1h\x1b=\x1b[m\x0f\x1b[H\x1b[J", "\x1b[0;1;33;44m", "\n", false, "\x1b[?1049h",
     "\x1b[?1049l", false, "\x1b[m\x0f\x1b[34h\x1b[?25h\x1b[?1l\x1b>"},
    {"tmux_256color", "tmux-256color", "\x1b[?1h\x1b=\x1b[m\x0f\x1b[H\x1b[J", "\x1b[0;93;44m", "\n", false,
     "\x1b[?1049h", "\x1b[?1049l", false, "\x1b[m\x0f\x1b[34h\x1b[?25h\x1b[?1l\x1b>"},
    // The Linux console: no alternate screen, no keypad mode, bce.
    {"linux", "linux", "\x1b[?7l\x1b[m\x0f\x1b[H\x1b[J", "\x1b[0;1;33;44m", "\n", true, "", "", false,
     "\x1b[m\x0f\x1b[?25h\x1b[?0c\x1b[?7h"},
    // No entry, no TERM, or an entry without cursor addressing: built in.
    {"unknown", "ntkit-no-such-terminal", kBuiltinEnter, "\x1b[0;93;44m", "\x1b" "D", false, "\x1b[?1049h",
     "\x1b[?1049l", true, kBuiltinRestore},
    {"unset", nullptr, kBuiltinEnter, "\x1b[0;93;44m", "\x1b" "D", false, "\x1b[?1049h", "\x1b[?1049l", true,
     kBuiltinRestore},
    {"dumb", "dumb", kBuiltinEnter, "\x1b[0;93;44m", "\x1b" "D", false, "\x1b[?1049h", "\x1b[?1049l", true,
     kBuiltinRestore},
};

void PrintTo(const TermRow& r, std::ostream* os) { *os << r.name; }

class TerminfoRender : public ::testing::TestWithParam<TermRow> {
protected:
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};

    void SetUp() override {
        ASSERT_EQ(pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        if (GetParam().term)
            setenv("TERM", GetParam().term, 1);
        else
            unsetenv("TERM");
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
};

TEST_P(TerminfoRender, SessionBytesFollowTheEntry) {
    const TermRow& row = GetParam();
    ASSERT_TRUE(console_terminal_open_fds(in[0], out[1]));
    EXPECT_EQ(drain(), "\x1b[r" + row.enter);
    con_refresh();
    drain();

    // One coloured cell, then the cursor placed.
    const uint8_t corner[] = {0xC9, 0x1E};
    ASSERT_EQ(con_write_cells(corner, sizeof corner, 2, 3), 0);
    ASSERT_EQ(con_set_cursor(10, 0), 0);
    con_refresh();
    EXPECT_EQ(drain(), "\x1b[3;4H" + row.sgr1E + "\u2554\x1b[11;1H");

    // A whole-screen scroll on the normal screen: an index on the bottom
    // row scrolls the terminal itself, so the top line reaches its history;
    // the new bottom row is blank in the default colours.
    const uint8_t blank[2] = {' ', 0x07};
    ASSERT_EQ(con_scroll_up(0, 0, 24, 79, 1, blank), 0);
    con_refresh();
    // On bce terminals the line comes blank in the colours set before the
    // line feed: nothing more is painted.
    if (row.erase_ends)
        EXPECT_EQ(drain(), "\x1b[0;37;40m\x1b[25;1H" + row.ind + "\x1b[11;1H");
    else
        EXPECT_EQ(drain(), "\x1b[25;1H" + row.ind + "\x1b[25;1H\x1b[0;37;40m" + std::string(80, ' ') + "\x1b[11;1H");

    // The host's alternate screen is the terminal's where it has one; a
    // scroll there is replayed inside a region, out of the history.
    con_host_alternate(true);
    std::string alt = drain();
    EXPECT_EQ(alt, row.smcup);
    con_refresh();
    drain();
    ASSERT_EQ(con_scroll_up(0, 0, 24, 79, 1, blank), 0);
    con_refresh();
    alt = drain();
    if (row.smcup.empty())
        EXPECT_EQ(alt.rfind("\x1b[25;1H" + row.ind, 0), 0u) << alt;
    else
        EXPECT_EQ(alt.rfind("\x1b[1;25r\x1b[25;1H" + row.ind + "\x1b[r", 0), 0u) << alt;
    con_host_alternate(false);
    EXPECT_EQ(drain(), row.rmcup);

    // 132 columns: asked of the terminal only where it follows xterm.
    ModeRecord m;
    ASSERT_EQ(con_get_mode(&m), 0);
    m.columns = 132;
    ASSERT_EQ(con_set_mode(&m), 0);
    con_refresh();
    const std::string wide = drain();
    EXPECT_EQ(wide.rfind("\x1b[8;25;132t", 0) == 0, row.asks_size) << wide.substr(0, 40);
    EXPECT_EQ(wide.find("132t"), row.asks_size ? 7 : std::string::npos);

    // The screen stays; the shell's prompt goes to the row below the
    // cursor's (the screen is blank after the mode change).
    console_terminal_close();
    EXPECT_EQ(drain(), row.restore + "\x1b[2;1H");
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminfoRender, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TermRow>& i) { return std::string(i.param.name); });

}  // namespace
