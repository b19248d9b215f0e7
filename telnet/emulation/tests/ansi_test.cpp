// The ansi row: the same parser with its own initialisation, erase that
// homes the cursor, and wrapping at the margin.
#include "telnet/emulation/tests/vt220_fixture.h"

namespace {

class AnsiTest : public Vt220Test {
protected:
    void SetUp() override { vt220_fixture_install(EMU_ANSI); }
};

TEST_F(AnsiTest, InitialisationDiffers) {
    EXPECT_TRUE(g_vt220.ansi);
    EXPECT_FALSE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);  // keypad starts in application mode
    EXPECT_TRUE(g_screen.wrapAtMargin);
    feed("\033>\033c");
    EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);  // reset leaves it as it was
    feed("\033=\033c");
    EXPECT_FALSE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
}

TEST_F(AnsiTest, EraseDisplayHomes) {
    const EmulatorSnapshot s = feed_all_splits("abc\033[10;10H", "\033[2J", EMU_ANSI);
    EXPECT_EQ(s.row, 0);
    EXPECT_EQ(s.col, 0);
    EXPECT_EQ(row_text(0), std::string(80, ' '));
    // The VT220 row keeps the cursor where it was.
    const EmulatorSnapshot v = feed_all_splits("abc\033[10;10H", "\033[2J", EMU_VT220);
    EXPECT_EQ(v.row, 9);
    EXPECT_EQ(v.col, 9);
}

TEST_F(AnsiTest, WrapAtMarginFollowsDecawm) {
    feed(std::string(80, 'x'));
    EXPECT_EQ(cursor(), std::make_pair(1, 0));
    feed("\033[?7l");
    EXPECT_FALSE(g_screen.wrapAtMargin);
    EXPECT_EQ(g_host.autoWrap, 0);
    feed("\033[5;1H" + std::string(80, 'y'));
    EXPECT_EQ(cursor(), std::make_pair(4, 79));
    feed("\033[?7h");
    EXPECT_TRUE(g_screen.wrapAtMargin);
    // In the vt220 row DECAWM leaves wrapAtMargin alone.
    vt220_fixture_install(EMU_VT220);
    feed("\033[?7h" + std::string(80, 'z'));
    EXPECT_FALSE(g_screen.wrapAtMargin);
    EXPECT_EQ(cursor(), std::make_pair(0, 79));
    EXPECT_TRUE(g_screen.pendingWrap);
}

TEST_F(AnsiTest, ColourSgrAndReplies) {
    feed("\033[1;31;44m\033[6n");
    EXPECT_EQ(g_screen.attribute, attribute_compose(0x6114));
    EXPECT_EQ(g_sent_protocol, "\033[1;1R");
}

TEST(EmulatorInit, UnreadableKeymapFileFails) {
    vt220_fixture_install();
    std::snprintf(g_host.configFileName, sizeof g_host.configFileName, "/nonexistent/keys.cfg");
    memory_console_push_key(' ');
    const int beeps = g_memory_console.beeps;
    EXPECT_EQ(vt220_init(), 0);
    EXPECT_EQ(g_memory_console.beeps, beeps + 1);  // the message box was shown
    EXPECT_EQ(keymapLoaded, 0);
    g_host.configFileName[0] = 0;
    EXPECT_EQ(vt220_init(), 1);
}

}  // namespace
