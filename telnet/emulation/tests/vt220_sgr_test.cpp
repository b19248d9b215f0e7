// SGR on colour displays (rendition words through attribute_compose) and on
// monochrome displays (the fixed attribute table).
#include "telnet/emulation/tests/vt220_fixture.h"

namespace {

struct SgrCase {
    const char* params;
    uint16_t rendition;  // what the colour display composes
};

TEST_F(Vt220Test, SgrColourComposesRendition) {
    const std::vector<SgrCase> cases = {
        {"", 0x0007},
        {"0", 0x0007},
        {"1", 0x0107},
        {"4", 0x0207},
        {"5", 0x0407},
        {"7", 0x0807},
        {"8", 0x1007},
        {"1;4;5;7", 0x0F07},
        {"1;22", 0x0007},
        {"4;24;5;25;7;27", 0x0007},
        {"31", 0x2004},
        {"33", 0x2006},
        {"34", 0x2001},
        {"42", 0x4027},
        {"1;31;44", 0x6114},
        {"7;37;40", 0x6807},
        {"31;0", 0x0007},
        {"31;39", 0x0007},
        {"41;49", 0x0007},
        {"8;36;45", 0x7053},
        {"2;3;6;9;38;48", 0x0007},  // not this terminal's
        // Extended and bright colours: consumed whole, nearest of the 16
        // (a background of the 8); the 5 of 38;5 is no blink.
        {"38;5;1", 0x2004},
        {"38;5;9", 0x200C},
        {"38;5;196", 0x200C},
        {"38;5;5;1", 0x2105},
        {"38;5;244", 0x2008},
        {"38;5;255", 0x2007},
        {"38;5;231", 0x200F},
        {"48;5;21", 0x4017},
        {"48;5;9", 0x4047},
        {"38;2;0;205;0", 0x2002},
        {"38;2;250;250;250;4", 0x220F},
        {"48;2;0;0;0", 0x4007},
        {"90", 0x2008},
        {"97;31", 0x2004},
        {"100", 0x4007},
        {"38;5", 0x0007},
        {"1;38;2;9;9", 0x0107},
    };
    for (const SgrCase& c : cases) {
        SCOPED_TRACE(c.params);
        feed_all_splits("\033[0m", std::string("\033[") + c.params + "m");
        EXPECT_EQ(g_vt220.rendition, c.rendition);
        EXPECT_EQ(g_screen.attribute, attribute_compose(c.rendition));
    }
}

TEST_F(Vt220Test, SgrColourExamples) {
    feed("\033[33m");
    EXPECT_EQ(g_screen.attribute & 0x07, 6);  // ANSI yellow is console brown
    feed("X");
    EXPECT_EQ(cell_attr(0, 0), g_screen.attribute & 0xFF);
    // With noColor the colour parameters change nothing.
    vt220_fixture_install();
    g_host.noColor = 1;
    feed("\033[0;33;44m");
    EXPECT_EQ(g_screen.attribute, attribute_compose(attribute_default()));
    feed("\033[1;33m");
    EXPECT_EQ(g_vt220.rendition, 0x0107);
    g_host.noColor = 0;
    // Configured colours take part: the default attribute follows colorBack.
    vt220_fixture_install();
    g_screen.colorBack = 1;
    feed("\033[0m");
    EXPECT_EQ(g_screen.attribute, 0x17);
}

TEST(Vt220Mono, SgrTable) {
    struct MonoCase {
        const char* params;
        uint16_t attribute;
    };
    const std::vector<MonoCase> cases = {
        {"", 0x07}, {"0", 0x07}, {"0;1", 0x0F}, {"4", 0x01}, {"1;4", 0x09}, {"7", 0x10}, {"4;7", 0x10},
        {"1;7", 0x1F}, {"1;4;7", 0x1F}, {"8", 0x00}, {"1;8", 0x00}, {"7;8", 0x17}, {"1;4;7;8", 0x17},
        {"5", 0x87}, {"1;5", 0x8F}, {"7;5", 0x90}, {"31;42", 0x07}, {"1;0", 0x07},
    };
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.params);
        feed_all_splits("", std::string("\033[") + c.params + "m", EMU_VT220,
                        [] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; });
        EXPECT_EQ(g_screen.attribute, c.attribute);
    }
    printer_reset();
}

// SGR 11/12 (the ansi entry's smacs) show bytes of 0x80 and above as the
// PC glyphs themselves, SGR 10 ends that; a colour index 11 is no font.
// Monochrome and colour displays alike.
TEST(Vt220PcFontSgr, FontFollowsSgrOnEitherDisplay) {
    struct FontCase {
        const char* input;
        uint8_t cell;  // what 0xC4 becomes
    };
    const FontCase cases[] = {
        {"\033[11m", 0xC4},
        {"\033[12m", 0xC4},
        {"\033[11m\033[37m\033[44m", 0xC4},
        {"\033[0;10;11m", 0xC4},
        {"\033[11m\033[10m", 0x8E},
        {"\033[38;5;11m", 0x8E},
        {"\033[48;5;11;1m", 0x8E},
        {"\033[38;2;11;11;11m", 0x8E},
        {"", 0x8E},
    };
    for (const bool colour : {false, true}) {
        for (const FontCase& c : cases) {
            SCOPED_TRACE(std::string(colour ? "colour " : "mono ") + c.input);
            feed_all_splits("", std::string(c.input) + "\xc4", EMU_ANSI,
                            colour ? nullptr : +[] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; });
            EXPECT_EQ(cell_char(0, 0), c.cell);
        }
    }
    printer_reset();
}

}  // namespace
