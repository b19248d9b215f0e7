// The framed message box: its frame, prompts, key handling, and that it
// puts back exactly what it covered.
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/tests/screen_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kTop = "\xC9" + std::string(20, '\xCD') + " Telnet Message " + std::string(22, '\xCD') + "\xBB";
const std::string kSide = "\xBA" + std::string(58, ' ') + "\xBA";
const std::string kBottom = "\xC8" + std::string(58, '\xCD') + "\xBC";

// Raises the box on a thread of its own; waits until it is drawn (it beeps
// after drawing) and snapshots rows 9-16, columns 10-69.
class BoxRun {
public:
    BoxRun(std::string text, int endProgram, int promptMode) : text_(std::move(text)) {
        thread_ = std::thread([this, endProgram, promptMode] {
            message_box(text_.c_str(), endProgram, promptMode);
            done_ = true;
        });
        while (true) {
            {
                std::lock_guard g(g_memory_console.lock);
                if (g_memory_console.beeps > 0) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int r = 9; r <= 16; ++r) frame.push_back(memory_console_row_text(r).substr(10, 60));
    }
    ~BoxRun() {
        if (thread_.joinable()) thread_.join();
    }
    void key(uint8_t ch) { memory_console_push_key(ch); }
    // Waits up to a second for the box to return.
    bool finished() {
        for (int i = 0; i < 1000 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done_;
    }
    bool done() const { return done_; }
    std::vector<std::string> frame;

private:
    std::string text_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class MessageBoxTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Something to cover: every row its letter, some colour, cursor away.
        fill_rows();
        for (int c = 0; c < 80; ++c) g_memory_console.cells[2 * (12 * 80 + c) + 1] = static_cast<uint8_t>(c);
        con_set_cursor(20, 33);
        before_ = g_memory_console.cells;
    }
    void expect_restored() {
        EXPECT_EQ(g_memory_console.cells, before_);
        EXPECT_EQ(cursor(), std::make_pair(20, 33));
    }
    std::vector<uint8_t> before_;
};

TEST_F(MessageBoxTest, NoticeDrawsFrameAndRestoresAfterAnyKey) {
    // Taken first: the box holds the screen lock while it is up.
    const uint16_t frameAttribute = attribute_default();
    BoxRun box("Error: underline color not supported.", 0, 0);
    ASSERT_EQ(box.frame.size(), 8u);
    EXPECT_EQ(box.frame[0], kTop);
    EXPECT_EQ(box.frame[1], kSide);
    EXPECT_EQ(box.frame[2], "\xBA  Error: underline color not supported." + std::string(19, ' ') + "\xBA");
    EXPECT_EQ(box.frame[3], "\xBA  Hit any key to exit " + std::string(36, ' ') + "\xBA");
    for (int r = 4; r < 7; ++r) EXPECT_EQ(box.frame[r], kSide);
    EXPECT_EQ(box.frame[7], kBottom);
    // Rows outside the box are untouched while it is up.
    EXPECT_EQ(row(8), std::string(80, 'i'));
    EXPECT_EQ(row(17), std::string(80, 'r'));
    EXPECT_EQ(memory_console_attr(9, 10), frameAttribute);
    EXPECT_EQ(memory_console_attr(12, 69), frameAttribute);
    EXPECT_EQ(g_host.commandMode, 1);
    EXPECT_GT(g_memory_console.refreshes, 0);

    box.key('x');
    ASSERT_TRUE(box.finished());
    expect_restored();
    EXPECT_EQ(g_host.commandMode, 0);
}

// On a console that shows code points, the characters under the box come
// back with them (a wide one inside it, one beyond the code page).
TEST_F(MessageBoxTest, CharactersBeyondTheCodePageComeBack) {
    g_memory_console.pointsShown = true;
    const uint8_t cells[] = {0xA8, 7, ' ', 7, 0xA8, 7};
    const CellPoints points[] = {{0x4E2D | kWideHead, {}}, {kWideTail, {}}, {0x20AC, {}}};
    ASSERT_EQ(con_write_cells(cells, sizeof cells, 12, 20), 0);
    ASSERT_EQ(con_write_points(points, 3, 12, 20), 0);
    const std::string before = memory_console_row_utf8(12);
    ASSERT_NE(before.find("\xe4\xb8\xad\xe2\x82\xac"), std::string::npos);
    BoxRun box("Notice.", 0, 0);
    EXPECT_EQ(memory_console_row_utf8(12).find("\xe4\xb8\xad"), std::string::npos);
    box.key('x');
    ASSERT_TRUE(box.finished());
    EXPECT_EQ(memory_console_row_utf8(12), before);
}

TEST_F(MessageBoxTest, YesNoIgnoresOtherKeysAndYContinues) {
    BoxRun box("Error: Cannot open log file x.", 0, 1);
    EXPECT_EQ(box.frame[3], "\xBA  Do you want to continue? (y/n) " + std::string(25, ' ') + "\xBA");
    box.key('q');
    box.key('\r');
    box.key(0x1B);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard g(g_memory_console.lock);
        EXPECT_TRUE(g_memory_console.keys.empty());  // read and ignored
    }
    EXPECT_FALSE(box.done());
    EXPECT_EQ(memory_console_row_text(11).substr(13, 6), "Error:");
    box.key('Y');
    ASSERT_TRUE(box.finished());
    expect_restored();
}

TEST_F(MessageBoxTest, OtherPromptModeWritesNoPrompt) {
    BoxRun box("Notice", 0, 7);
    EXPECT_EQ(box.frame[3], kSide);
    box.key(' ');
    ASSERT_TRUE(box.finished());
    expect_restored();
}

TEST_F(MessageBoxTest, CommandModeAlreadySetStaysSet) {
    g_host.commandMode = 1;
    BoxRun box("x", 0, 0);
    box.key('a');
    ASSERT_TRUE(box.finished());
    EXPECT_EQ(g_host.commandMode, 1);
}

TEST_F(MessageBoxTest, LongTextWrapsInsideTheFrame) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "word" + std::to_string(i) + " ";
    text += "\x1b[2Jend";  // control bytes are shown as spaces
    BoxRun box(text, 0, 0);
    EXPECT_EQ(box.frame[0], kTop);
    EXPECT_EQ(box.frame[7], kBottom);
    std::string shown;
    for (int r = 1; r < 7; ++r) {
        EXPECT_EQ(box.frame[r].front(), '\xBA') << r;
        EXPECT_EQ(box.frame[r].back(), '\xBA') << r;
        EXPECT_EQ(box.frame[r].substr(1, 2), "  ") << r;
        shown += box.frame[r].substr(3, 56);
    }
    EXPECT_NE(shown.find("word0 word1"), std::string::npos);
    EXPECT_NE(shown.find("word19"), std::string::npos);
    EXPECT_NE(shown.find("Hit any key to exit"), std::string::npos);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    box.key('k');
    ASSERT_TRUE(box.finished());
    expect_restored();
}

// Runs a box in a child process; returns the exit status (-1: returned).
int child_status(int endProgram, int promptMode, const char* keys) {
    pid_t pid = fork();
    if (pid == 0) {
        screen_fixture_install();
        memory_console_push_text(keys);
        message_box("Error: fatal.", endProgram, promptMode);
        _exit(77);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MessageBoxExit, EndingModesEndWithStatus255) {
    EXPECT_EQ(child_status(1, 0, "k"), 255);     // fatal: any key ends
    EXPECT_EQ(child_status(0, 1, "qN"), 255);    // yes/no: N ends
    EXPECT_EQ(child_status(0, 1, "\ry"), 77);    // yes/no: y returns
    EXPECT_EQ(child_status(0, 0, "k"), 77);      // notice returns
}

}  // namespace

namespace {

// On a console narrower than the frame (70 columns) the box is written as
// plain lines instead of a frame that would wrap into the rows below.
TEST(MessageBoxNarrow, PlainTextWhenTheFrameDoesNotFit) {
    screen_fixture_install(25, 80);
    memory_console_install(20, 60);
    g_console = &memory_console_ops;
    memory_console_push_key('x');
    message_box("Error: Screen mode 80 x 25 is not supported.", 0, 0);
    const std::string out = g_memory_console.ttyOutput;
    EXPECT_NE(out.find("Error: Screen mode 80 x 25 is not supported.\r\nHit any key to exit "), std::string::npos) << out;
    for (int r = 0; r < 20; ++r) {
        const std::string row = memory_console_row_text(r);
        EXPECT_EQ(row.find('\xC9'), std::string::npos) << r;
        EXPECT_EQ(row.find('\xBA'), std::string::npos) << r;
    }
    EXPECT_EQ(g_host.commandMode, 0);
}

}  // namespace
