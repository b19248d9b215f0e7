// Rendition words to console attributes, and the colour settings.
#include "telnet/emulation/tests/screen_fixture.h"

namespace {

// The wanted word keeps the rendition's high byte and carries the console colours in its low byte,
// as 0x0200 gives 0x0202.
struct ComposeCase {
    const char* name;
    uint16_t rendition;
    uint16_t want;
    uint8_t fore = 0xFF, back = 0xFF, bold = 0xFF, underline = 0xFF;  // file colours
    // Colours an underline while the file colour is unset; the 5 in underline_file_colour wins
    // over this 2.
    int underlineColor = 2;
    // Nonzero combines the default background with an explicit one: 0x20 and file background 1
    // give 0x30, while 0 leaves 0x20.
    int merge = 0;
};

// Reverse exchanges the colours after they are chosen: file colours 2 on 1 make 0x12, so 0x0800
// gives 0x0821. Invisible copies the background into the foreground, so 0x7035 gives 0x7033.
const ComposeCase kCompose[] = {
    {"plain", 0x0000, 0x0007},
    {"plain_file_colours", 0x0000, 0x0012, 2, 1},
    {"bold", 0x0100, 0x010F},
    {"underline", 0x0200, 0x0202},
    {"underline_file_colour", 0x0200, 0x0205, 0xFF, 0xFF, 0xFF, 5},
    {"underline_yellow", 0x0200, 0x020E, 0xFF, 0xFF, 0xFF, 0xFF, 14},
    {"bold_underline", 0x0300, 0x030A},
    {"bold_file_colour", 0x0100, 0x0104, 0xFF, 0xFF, 4},
    {"bold_underline_ignores_bold_colour", 0x0300, 0x030A, 0xFF, 0xFF, 4},
    {"reverse", 0x0800, 0x0870},
    {"reverse_bold", 0x0900, 0x0978},
    {"reverse_file_colours", 0x0800, 0x0821, 2, 1},
    {"invisible", 0x1000, 0x1000},
    {"invisible_file_back", 0x1000, 0x1011, 0xFF, 1},
    {"invisible_reverse", 0x1800, 0x1877},
    {"blink", 0x0400, 0x0487},
    {"explicit_fore", 0x2003, 0x2003},
    {"explicit_fore_bold", 0x2103, 0x210B},
    {"explicit_back", 0x4040, 0x4047},
    {"explicit_both", 0x6012, 0x6012},
    {"explicit_both_reverse", 0x6812, 0x6821},
    {"explicit_fore_underline", 0x2204, 0x2202},
    {"explicit_both_underline", 0x6214, 0x6212},
    {"explicit_underline_yellow", 0x2201, 0x220E, 0xFF, 0xFF, 0xFF, 0xFF, 14},
    {"explicit_invisible", 0x7035, 0x7033},
    {"explicit_back_merged", 0x4020, 0x4037, 0xFF, 1, 0xFF, 0xFF, 2, 1},
    {"explicit_back_not_merged", 0x4020, 0x4027, 0xFF, 1},
    {"explicit_blink", 0x2401, 0x2481},
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {
protected:
    void SetUp() override { screen_fixture_install(); }
};

TEST_P(ComposeTest, Attribute) {
    const ComposeCase& c = GetParam();
    // Each case writes all six settings, so none depends on values left by an earlier one.
    g_screen.colorFore = c.fore;
    g_screen.colorBack = c.back;
    g_screen.colorBold = c.bold;
    g_screen.colorUnderline = c.underline;
    g_host.underlineColor = c.underlineColor;
    g_host.mergeBackground = c.merge;
    EXPECT_EQ(attribute_compose(c.rendition), c.want) << std::hex << c.rendition;
}

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Renditions, ComposeTest, ::testing::ValuesIn(kCompose),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Attribute, SwapExchangesColoursKeepsIntensityAndBlink) {
    // The high byte is dropped, then 4 on 3 becomes 3 on 4.
    EXPECT_EQ(attribute_swap(0x1234), 0x0043);
    // Bits 0x80 and 0x08 stay in place while foreground 7 moves to the background: 0x80 + 0x70 +
    // 0x08 = 0xF8.
    EXPECT_EQ(attribute_swap(0x008F), 0x00F8);
    EXPECT_EQ(attribute_swap(0x0017), 0x0071);
}

TEST(Attribute, FileColoursSetDefaultAndReset) {
    screen_fixture_install();
    // Starts with a rendition bit set, to show that setting a colour also clears the high byte.
    // Selector 1 then replaces the foreground and 2 the background.
    g_screen.attribute = 0x0137;
    attribute_set_color(4, 1);
    EXPECT_EQ(g_screen.attribute, 0x34);
    attribute_set_color(1, 2);
    EXPECT_EQ(g_screen.attribute, 0x14);
    // Selectors 4 and 8 store the underline and bold colours and leave the current attribute at
    // 0x14.
    attribute_set_color(6, 4);
    attribute_set_color(14, 8);
    attribute_set_color(3, 3);  // not a selector: nothing changes
    EXPECT_EQ(g_screen.colorUnderline, 6);
    EXPECT_EQ(g_screen.colorBold, 14);
    EXPECT_EQ(g_screen.attribute, 0x14);
    EXPECT_EQ(attribute_default(), 0x14);

    attribute_reset();
    EXPECT_EQ(g_screen.attribute, 7);
    EXPECT_EQ(attribute_default(), 0x07);
    EXPECT_EQ(g_screen.colorFore, 0xFF);
    EXPECT_EQ(g_screen.colorUnderline, 0xFF);
}

}  // namespace
