// The terminal back end on a pseudo-terminal: sizes, modes, resizing and
// the keyboard mode it sets and restores.
#include "platform/console_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

class PtyConsole : public ::testing::Test {
protected:
    int master = -1, slave = -1;

    void SetUp() override {
        // The recordings here are of the built-in (xterm) table.
        unsetenv("TERM");
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        int fl = fcntl(master, F_GETFL);
        fcntl(master, F_SETFL, fl | O_NONBLOCK);
    }
    void TearDown() override {
        console_terminal_close();
        console_terminal_on_resize(nullptr);
        close(slave);
        close(master);
    }
    void set_size(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    }
    void drain() { read_all(); }
    // Everything the terminal has received (the pty hands it out in pieces).
    std::string read_all() {
        std::string s;
        char buf[4096];
        for (int idle = 0; idle < 5;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                s.append(buf, static_cast<size_t>(n));
                idle = 0;
            } else {
                ++idle;
                usleep(2000);
            }
        }
        return s;
    }
};

TEST_F(PtyConsole, ScreenIsTheTerminalSizeCappedAt512By256) {
    struct Row { int rows, cols, want_rows, want_cols; } rows[] = {
        {25, 80, 25, 80}, {24, 80, 24, 80}, {30, 100, 30, 100}, {60, 200, 60, 200}, {40, 140, 40, 140},
        {5, 20, 5, 20}, {200, 500, 200, 500}, {300, 600, 256, 512},
    };
    // A large screen's last paint at close is more than the pty holds.
    struct Drain {
        int fd;
        std::atomic<bool> stop{false};
        std::thread t{[this] {
            char buf[4096];
            while (!stop.load())
                if (read(fd, buf, sizeof buf) <= 0) usleep(1000);
        }};
        ~Drain() {
            stop.store(true);
            t.join();
        }
    } drain_all{master};
    for (const Row& r : rows) {
        set_size(r.rows, r.cols);
        ASSERT_TRUE(console_terminal_open_fds(slave, slave));
        ModeRecord m;
        ASSERT_EQ(con_get_mode(&m), 0);
        EXPECT_EQ(m.rows, r.want_rows) << r.rows << "x" << r.cols;
        EXPECT_EQ(m.columns, r.want_cols) << r.rows << "x" << r.cols;
        EXPECT_EQ(con_is_window(), 1);  // a pseudo-terminal is a console window
        console_terminal_close();
    }
}

// Size requests (xterm window operation 8) in what the terminal got.
size_t requests(const std::string& s) {
    static const std::regex kRequest("\x1b\\[8;[0-9]+;[0-9]+t");
    return static_cast<size_t>(std::distance(std::sregex_iterator(s.begin(), s.end(), kRequest), std::sregex_iterator()));
}

// A host switching DECCOLM again and again on a terminal that does not
// follow: each switch takes the new width at once, and the terminal is
// asked once per refresh, for the size the switches ended on; going back
// to the terminal's own size after a request is asked for too.
TEST_F(PtyConsole, ColumnSwitchesAreCoalescedIntoOneRequest) {
    set_size(25, 80);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    con_refresh();
    drain();
    ModeRecord m{};
    ASSERT_EQ(con_get_mode(&m), 0);
    for (int i = 0; i < 9; ++i) {
        m.columns = i % 2 == 0 ? 132 : 80;
        ASSERT_EQ(con_set_mode(&m), 0);
        ModeRecord now{};
        ASSERT_EQ(con_get_mode(&now), 0);
        EXPECT_EQ(now.columns, m.columns);
    }
    con_refresh();
    std::string out = read_all();
    EXPECT_EQ(requests(out), 1u) << out;
    EXPECT_EQ(out.rfind("\x1b[8;25;132t", 0), 0u) << out.substr(0, 40);
    m.columns = 80;   // the terminal's own width, after the 132 request
    ASSERT_EQ(con_set_mode(&m), 0);
    con_refresh();
    out = read_all();
    EXPECT_EQ(out.rfind("\x1b[8;25;80t", 0), 0u) << out.substr(0, 40);
    con_refresh();
    EXPECT_EQ(requests(read_all()), 0u);
}

// More rows than the terminal has: asked at once and refused when the
// terminal does not grow; asked again only after the terminal's size has
// changed, so a repeated request does not wait again.
TEST_F(PtyConsole, RowsTheTerminalCannotGrowToAreAskedOncePerSize) {
    set_size(25, 80);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    con_refresh();
    drain();
    ModeRecord m{};
    ASSERT_EQ(con_get_mode(&m), 0);
    m.rows = 50;
    EXPECT_EQ(con_set_mode(&m), CON_ERROR_MODE);
    EXPECT_EQ(read_all(), "\x1b[8;50;80t");
    EXPECT_EQ(con_set_mode(&m), CON_ERROR_MODE);
    con_refresh();
    EXPECT_EQ(requests(read_all()), 0u);
    ModeRecord now{};
    ASSERT_EQ(con_get_mode(&now), 0);
    EXPECT_EQ(now.rows, 25);

    set_size(43, 80);
    raise(SIGWINCH);
    KeyEvent k;
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    drain();
    EXPECT_EQ(con_set_mode(&m), CON_ERROR_MODE);
    EXPECT_EQ(read_all(), "\x1b[8;50;80t");
}

// A terminal that stays 80 columns wide still takes a 132-column screen:
// the terminal is shown its first 80 columns and nothing of the rest, and
// a cursor past them is hidden until it comes back.
TEST_F(PtyConsole, WideScreenIsClippedOnANarrowTerminal) {
    set_size(25, 80);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    ModeRecord m{};
    ASSERT_EQ(con_get_mode(&m), 0);
    m.columns = 132;
    ASSERT_EQ(con_set_mode(&m), 0);
    ASSERT_EQ(con_get_mode(&m), 0);
    EXPECT_EQ(m.columns, 132);
    drain();

    // Two bytes per cell, character then attribute. Columns 80 to 131 hold 'z', so a single 'z' in
    // the output shows that clipping failed.
    std::vector<uint8_t> row(132 * 2);
    for (int c = 0; c < 132; ++c) {
        row[c * 2] = c < 80 ? 'a' : 'z';
        row[c * 2 + 1] = 7;
    }
    ASSERT_EQ(con_write_cells(row.data(), static_cast<uint16_t>(row.size()), 3, 0), 0);
    // Cell positions count from 0 and escape sequences from 1, so row 3, column 100 would be sent
    // as 4;101. That is the sequence that must not appear below.
    ASSERT_EQ(con_set_cursor(3, 100), 0);
    ASSERT_EQ(con_refresh(), 0);
    std::string out = read_all();
    EXPECT_NE(out.find(std::string(80, 'a')), std::string::npos);
    EXPECT_EQ(out.find('z'), std::string::npos);
    EXPECT_EQ(out.find("\x1b[4;101H"), std::string::npos);
    EXPECT_NE(out.rfind("\x1b[?25l"), std::string::npos);

    ASSERT_EQ(con_set_cursor(3, 5), 0);
    ASSERT_EQ(con_refresh(), 0);
    // The earlier read emptied the pty, so this holds only what the second refresh sent.
    out = read_all();
    EXPECT_NE(out.find("\x1b[4;6H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(out.find('z'), std::string::npos);
}

TEST_F(PtyConsole, RawModeHasNoSignalCharactersAndIsRestored) {
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);
    EXPECT_FALSE(raw.c_lflag & ISIG);  // Ctrl-C, Ctrl-Z, Ctrl-\ are keys
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    // Ctrl-C typed on the terminal is a key, not SIGINT for the group.
    ASSERT_EQ(write(master, "\x03", 1), 1);
    KeyEvent k{};
    for (int i = 0; i < 200 && k.status == 0; ++i) {
        kbd_read_key(&k, 1);
        if (k.status == 0) usleep(10000);
    }
    EXPECT_EQ(k.character, 0x03);
    console_terminal_close();
    console_terminal_close();  // twice is harmless
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    // The normal screen is drawn on and stays; the restore sequence shows
    // the cursor and puts it on the row below what was drawn.
    std::string out = read_all();
    EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);
    const std::string modes = "\x1b[0m\x1b[?25h\x1b>\x1b[?7h";
    const size_t at = out.rfind(modes);
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(std::regex_match(out.substr(at + modes.size()), std::regex("\\x1b\\[[0-9]+;1H(\r\r\n)?"))) << out.substr(at);
}

// The hook receives only the two sizes, so it passes them to the test through globals.
int g_rows = 0, g_cols = 0;
void on_resize(int rows, int cols) {
    g_rows = rows;
    g_cols = cols;
}

TEST_F(PtyConsole, ResizeHookAndModeChanges) {
    set_size(25, 80);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    console_terminal_on_resize(on_resize);
    set_size(43, 132);
    // The pty is not this process's controlling terminal, so changing its size sends no SIGWINCH
    // here and the test raises it itself.
    raise(SIGWINCH);
    KeyEvent k;
    // The hook's result is checked only after this read, which must report no key: a resize is not
    // passed on as a keystroke.
    ASSERT_EQ(kbd_read_key(&k, 1), 0);
    EXPECT_EQ(k.status, 0);
    EXPECT_EQ(g_rows, 43);
    EXPECT_EQ(g_cols, 132);

    // The terminal is big enough for 43 x 132 now; 50 x 132 it is not, and a
    // pseudo-terminal does not grow on request.
    ModeRecord m{};
    m.rows = 43;
    m.columns = 132;
    EXPECT_EQ(con_set_mode(&m), 0);
    // Only the rows change, so this asks for 50 x 132. The refused request must leave the screen
    // alone, which the 43 rows read back confirm.
    m.rows = 50;
    EXPECT_EQ(con_set_mode(&m), CON_ERROR_MODE);
    ASSERT_EQ(con_get_mode(&m), 0);
    EXPECT_EQ(m.rows, 43);
    m.rows = 25;
    m.columns = 80;
    EXPECT_EQ(con_set_mode(&m), 0);
    ASSERT_EQ(con_get_mode(&m), 0);
    EXPECT_EQ(m.rows, 25);
    EXPECT_EQ(m.columns, 80);
}

}  // namespace

namespace {

TEST_F(PtyConsole, SuspendGivesTheTerminalBackAndResumeRepaints) {
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(console_terminal_open_fds(slave, slave));
    const uint8_t cell[2] = {'Z', 0x07};
    ASSERT_EQ(con_write_cells(cell, 2, 0, 0), 0);
    con_refresh();
    drain();
    console_terminal_suspend();
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag, before.c_lflag);
    EXPECT_NE(read_all().find("\x1b[?7h\x1b[2;1H"), std::string::npos);  // wrap back, the shell below 'Z'

    console_terminal_resume();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_FALSE(after.c_lflag & ICANON);
    con_refresh();
    std::string out = read_all();
    EXPECT_NE(out.find("\x1b[?7l"), std::string::npos);
    EXPECT_NE(out.find("\x1b[1;1H\x1b[0;37;40mZ"), std::string::npos);  // whole screen again
}

}  // namespace

namespace {

// A crash (abort, a bad pointer) still gives the terminal back.
TEST_F(PtyConsole, FatalSignalsRestoreTheTerminal) {
    for (int sig : {SIGABRT, SIGSEGV}) {
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            console_terminal_open_fds(slave, slave);
            raise(sig);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        std::string out = read_all();
        // Modes back, then a new line at the bottom: the screen stays.
        std::string restore = "\x1b[0m\x1b[?25h\x1b>\x1b[?7h\x1b[25;1H\r\r\n";
        ASSERT_GE(out.size(), restore.size()) << sig;
        EXPECT_EQ(out.substr(out.size() - restore.size()), restore) << sig;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
    }
}

}  // namespace
