// The local printer: print screen, auto-print and the printer controller,
// written to a file, a FIFO or a stand-in spooler; and where printer names
// lead on this machine.
#include "telnet/emulation/tests/vt220_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' ') + "\n"; }

class PrinterTest : public Vt220Test {
protected:
    void SetUp() override {
        Vt220Test::SetUp();
        char tmpl[] = "/tmp/vt220_printer_XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ / "printer.out";
        use(path_);
    }
    void TearDown() override {
        Vt220Test::TearDown();
        std::snprintf(g_host.printerName, sizeof g_host.printerName, "PRN");
        fs::remove_all(dir_);
    }
    static void use(const fs::path& p) { std::snprintf(g_host.printerName, sizeof g_host.printerName, "%s", p.c_str()); }
    std::string printed() const { return read_file(path_); }

    fs::path dir_, path_;
};

TEST_F(PrinterTest, PrintPageIsTheRegionOrTheScreen) {
    fill_letters();
    feed("\033[2;10r\033[i");
    std::string expected;
    for (int r = 1; r <= 9; ++r) expected += padded(std::string(80, static_cast<char>('a' + r)));
    EXPECT_EQ(printed(), expected);
    // Print extent: every row; print form feed ends the printout. The file
    // is appended to, never truncated.
    feed("\033[?19h\033[?18h\033[0i");
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += padded(std::string(80, static_cast<char>('a' + r)));
    EXPECT_EQ(printed(), expected + screen + "\f");
    EXPECT_EQ(g_host.commandMode, 0);
}

// In 132-column mode on an 80-column screen every printed row has 132
// characters, the last of them too.
TEST_F(PrinterTest, PrintScreenInWideModeHasWholeRows) {
    feed("\033[?3h\033[2;1Hleft\033[2;132HZ\033[H\033[?19h\033[i");
    const std::string out = printed();
    ASSERT_EQ(out.size(), 25u * 133u);
    EXPECT_EQ(out.substr(133, 133), "left" + std::string(127, ' ') + "Z\n");
}

TEST_F(PrinterTest, PrintCursorLine) {
    feed("hello\033[?1i");
    EXPECT_EQ(printed(), padded("hello"));
}

TEST_F(PrinterTest, ControllerPassesHostDataThrough) {
    feed("\033[3;5H\033[5iabc\033[4ixyz");
    EXPECT_EQ(printed(), "abc\n");
    EXPECT_EQ(row_text(2).substr(4, 4), "xyz ");
    EXPECT_EQ(row_text(0), std::string(80, ' '));
    EXPECT_FALSE(g_printer.controllerActive);
}

// The controller shows nothing, so a wrap pending from the last column
// when it starts is still pending when it ends.
TEST_F(PrinterTest, ControllerKeepsAPendingWrap) {
    feed("\033[3;1H" + std::string(80, 'w') + "\033[5iabc\033[4ix");
    EXPECT_EQ(printed(), "abc\n");
    EXPECT_EQ(row_text(2), std::string(80, 'w'));
    EXPECT_EQ(row_text(3).substr(0, 2), "x ");
}

TEST_F(PrinterTest, ControllerOnThenOffPrintsNothing) {
    feed("\033[5i\033[4i");
    EXPECT_EQ(printed(), "");
    feed("\x9b" "5i\x9b" "4i");  // C1 forms
    EXPECT_EQ(printed(), "");
}

TEST_F(PrinterTest, ControllerEveryByteSplit) {
    // A NUL after ESC is data and is written (by count); a lone NUL, XON
    // and XOFF are not printed; an unfinished ESC [ 4 is data too.
    const std::string stream = "\033[5iab" + std::string("\033\0", 2) + "cd\021\023" + "\033[4" + "\033[4i" + "z";
    for (size_t k = 0; k <= stream.size(); ++k) {
        SCOPED_TRACE(k);
        vt220_fixture_install();
        use(path_);
        fs::remove(path_);
        feed(stream.substr(0, k));
        feed(stream.substr(k));
        EXPECT_EQ(printed(), "ab" + std::string("\033\0", 2) + "cd\033[4\n");
        EXPECT_EQ(row_text(0).substr(0, 2), "z ");
    }
}

TEST_F(PrinterTest, ControllerLongTransferInPieces) {
    // 250 bytes, then ESC [ 4 split across the 100-byte boundary.
    std::string data;
    for (int i = 0; i < 250; ++i) data += static_cast<char>('A' + i % 26);
    feed("\033[5i" + data + "\033[4i" + "Q");
    EXPECT_EQ(printed(), data + "\n");
    EXPECT_EQ(row_text(0).substr(0, 1), "Q");
    // Exactly 97 data bytes: ESC [ 4 spans the first flush of the buffer.
    fs::remove(path_);
    const std::string d97 = data.substr(0, 97);
    feed("\033[5i" + d97 + "\033[");
    feed("4");
    feed("i");
    EXPECT_EQ(printed(), d97 + "\n");
    EXPECT_FALSE(g_printer.controllerActive);
}

TEST_F(PrinterTest, ControllerIntoFifo) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open the read end first, so the printer finds a reader.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[256];
        while (true) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
            } else if (done) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    use(fifo);
    feed("\033[5ione");
    feed("\033");
    feed("[");
    feed(std::string("t\0wo\033[", 6));
    feed("4");
    feed("i!");
    done = true;
    reader.join();
    ::close(fd);
    EXPECT_EQ(got, "one\033[two\n");  // the lone NUL is not printed
    EXPECT_EQ(row_text(0).substr(0, 2), "! ");
}

TEST_F(PrinterTest, FifoWithoutReaderIsNotReady) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    use(fifo);
    memory_console_push_key('y');
    const int beeps = g_memory_console.beeps;
    feed("\033[5ix\033[4ishown");  // does not hang on the open
    EXPECT_EQ(g_memory_console.beeps, beeps + 1);
    EXPECT_EQ(row_text(0).substr(0, 5), "shown");
}

TEST_F(PrinterTest, AutoPrintPrintsRowsAsTheyAreLeft) {
    feed("\033[?5ifirst\r\nsecond\n");
    EXPECT_TRUE(g_printer.autoPrint);
    feed("\r" + std::string(80, 'w') + "x");  // wrapping past a full row prints it too
    feed("\033[?4i");
    EXPECT_FALSE(g_printer.autoPrint);
    EXPECT_EQ(printed(), padded("first") + padded("second") + std::string(80, 'w') + "\n" + "\n");
}

TEST_F(PrinterTest, NewInitialisationEndsAnOpenTransfer) {
    feed("\033[?5i\033[5iunfinished");
    g_host.emulatorRestart = 1;  // a new connection
    feed("shown");
    EXPECT_FALSE(g_printer.controllerActive);
    EXPECT_FALSE(g_printer.autoPrint);
    EXPECT_EQ(row_text(0).substr(0, 6), "shown ");
}

TEST_F(PrinterTest, ControllerSuspendsAutoPrint) {
    feed("\033[?5i\033[5idata\033[4i");
    EXPECT_TRUE(g_printer.autoPrint);
    feed("\033[?4i");
    // Suspending switches auto-print off (its line feed), the transfer is
    // printed, and auto-print comes back for the final line feed.
    EXPECT_EQ(printed(), "\ndata\n\n");
}

TEST_F(PrinterTest, NotReadyAsksOncePerConnection) {
    use(dir_ / "missing" / "printer");
    memory_console_push_key('y');
    const int beeps = g_memory_console.beeps;
    // Print page, controller, print line, auto-print: one question, then
    // every later request follows the answer.
    feed("\033[i\033[5ilost\033[4i\033[?1i\033[?5i\033[iok");
    EXPECT_EQ(g_memory_console.beeps, beeps + 1);
    EXPECT_EQ(row_text(0).substr(0, 3), "ok ");
    EXPECT_FALSE(g_printer.controllerActive);
    EXPECT_FALSE(g_printer.autoPrint);
    EXPECT_TRUE(g_memory_console.keys.empty());

    // Another emulator on the same connection keeps the answer.
    g_host.emulatorIndex = EMU_ANSI;
    g_host.emulatorRestart = 1;
    feed("\033[i");
    EXPECT_EQ(g_memory_console.beeps, beeps + 1);

    // A new connection asks again.
    printer_reset();
    memory_console_push_key('y');
    feed("\033[i");
    EXPECT_EQ(g_memory_console.beeps, beeps + 2);
}

TEST_F(PrinterTest, NotReadyAnswerNEndsTheProgram) {
    use(dir_ / "missing" / "printer");
    EXPECT_EXIT(
        {
            memory_console_push_key('q');  // ignored: only y and n answer
            memory_console_push_key('n');
            feed("\033[i");
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(PrinterTest, PrnSpoolsThroughLp) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const fs::path out = dir_ / "spooled";
    {
        std::ofstream lp(bin / "lp");
        lp << "#!/bin/sh\n[ $# -eq 0 ] || exit 1\ncat > \"" << out.string() << "\"\n";
    }
    fs::permissions(bin / "lp", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const char* oldEtc = std::getenv("ETC");
    const std::string savedEtc = oldEtc ? oldEtc : "";
    setenv("ETC", dir_.c_str(), 1);  // no NTKIT.INI there: no override
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "prn");
    feed("\033[5ispooled $(touch injected) `touch injected`\033[4i");
    setenv("PATH", saved.c_str(), 1);
    if (oldEtc) setenv("ETC", savedEtc.c_str(), 1); else unsetenv("ETC");
    EXPECT_EQ(read_file(out), "spooled $(touch injected) `touch injected`\n");
    EXPECT_FALSE(fs::exists("injected"));
    EXPECT_FALSE(fs::exists(dir_ / "injected"));
}

TEST(PrinterPath, NamesMapToDevicesAndOverrides) {
    char tmpl[] = "/tmp/vt220_etc_XXXXXX";
    const fs::path etc = mkdtemp(tmpl);
    const char* oldEtc = std::getenv("ETC");
    const std::string savedEtc = oldEtc ? oldEtc : "";
    setenv("ETC", etc.c_str(), 1);
    char out[256];
    printer_path("PRN", out, sizeof out);
    EXPECT_STREQ(out, "");
    printer_path("lpt2", out, sizeof out);
    const bool parallel = !fs::exists("/dev/usb/lp1") && fs::exists("/dev/lp1");
    EXPECT_STREQ(out, parallel ? "/dev/lp1" : "/dev/usb/lp1");
    printer_path("LPT5", out, sizeof out);  // not a port name: a file
    EXPECT_STREQ(out, "LPT5");
    {
        std::ofstream ini(etc / "NTKIT.INI");
        ini << "[TELNET]\nLPT1=/var/spool/office\nPRN=/tmp/prn.txt\n";
    }
    printer_path("LPT1", out, sizeof out);
    EXPECT_STREQ(out, "/var/spool/office");
    printer_path("PRN", out, sizeof out);
    EXPECT_STREQ(out, "/tmp/prn.txt");
    if (oldEtc) setenv("ETC", savedEtc.c_str(), 1); else unsetenv("ETC");
    fs::remove_all(etc);
}

}  // namespace
