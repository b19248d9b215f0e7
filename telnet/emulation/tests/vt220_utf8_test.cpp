// UTF-8 host mode: host text decoded before the parser, shown as code page
// cells; no byte of a character acts as a C1 control. Every case is fed
// whole, split at every byte and one byte at a time.
#include "telnet/emulation/tests/vt220_fixture.h"

namespace {

void utf8_on() { g_host.utf8Host = 1; }

struct Utf8Case {
    const char* name;
    std::string input;
    std::string row0;  // expected cells of row 0, as console bytes
};

std::string row_cells(int r, size_t n) {
    std::string s;
    for (size_t c = 0; c < n; ++c) s += static_cast<char>(cell_char(r, static_cast<int>(c)));
    return s;
}

TEST(Vt220Utf8, HostCharactersBecomeCodePageCells) {
    const Utf8Case cases[] = {
        {"Latin-1 letter", "caf\xc3\xa9!", "caf\x82!"},
        {"y diaeresis", "\xc3\xbf", "\x98"},
        {"box drawing", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", "\xda\xc4\xbf"},
        {"shade and block", "\xe2\x96\x91\xe2\x96\x88", "\xb0\xdb"},
        {"not in the code page: one replacement cell", "\xe2\x82\xac" "x", "\xa8x"},
        {"wide character: one cell", "\xe4\xb8\xad" "x", "\xa8x"},
        {"four-byte character", "\xf0\x9f\x98\x80" "x", "\xa8x"},
        {"combining mark takes no cell", "e\xcc\x81x", "ex"},
        {"C1 as a character is no control", "\xc2\x9b" "1mA", "1mA"},
        {"lone 0x90 opens no control string", "\x90" "after", "\xa8" "after"},
        {"cut sequence: replacement, then the byte", "\xc3" "A", "\xa8" "A"},
        {"stray continuation bytes: one each", "\x80\x80" "b", "\xa8\xa8" "b"},
        {"overlong form refused", "\xc0\xaf" "c", "\xa8\xa8" "c"},
        {"surrogate refused", "\xed\xa0\x80" "d", "\xa8\xa8\xa8" "d"},
        {"past U+10FFFF refused", "\xf4\x90\x80\x80" "e", "\xa8\xa8\xa8\xa8" "e"},
        {"7-bit sequences unchanged", "\x1b[2C\xc3\xa9", "  \x82"},
        {"a character inside a sequence is consumed", "\x1b[2\xc3\xa9" "CZ", "  Z"},
        {"DEC graphics still through G0", "\x1b(0q\x1b(B\xe2\x94\x80", "\xc4\xc4"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed_all_splits("", c.input, EMU_VT220, utf8_on);
        EXPECT_EQ(row_cells(0, c.row0.size()), c.row0);
        const size_t after = c.row0.size();
        EXPECT_EQ(cell_char(0, static_cast<int>(after)), ' ');
    }
    g_host.utf8Host = 0;
}

// A box-drawing character holding byte 0x90 (U+2510) swallows nothing; in
// the code page mode the same bytes are the Parts' 8-bit controls.
TEST(Vt220Utf8, DeviceControlByteInsideACharacterSwallowsNothing) {
    vt220_fixture_install();
    g_host.utf8Host = 1;
    feed("\xe2\x94\x90\r\necho after\r\n");
    EXPECT_EQ(cell_char(0, 0), 0xBF);
    EXPECT_EQ(row_text(1).substr(0, 10), "echo after");
    g_host.utf8Host = 0;

    vt220_fixture_install();
    feed("\xe2\x94\x90\r\necho after\r\n");
    EXPECT_EQ(row_text(1).substr(0, 10), std::string(10, ' '));  // taken into the DCS
}

TEST(Vt220Utf8, CodePage850WhenAModuleIsLoaded) {
    vt220_fixture_install();
    g_host.utf8Host = 1;
    g_host.codePageLoaded = 1;
    feed("\xc3\x83\xe2\x94\x80");  // A-tilde is in 850 only; the line is in both
    EXPECT_EQ(cell_char(0, 0), 0xC7);
    EXPECT_EQ(cell_char(0, 1), 0xC4);
    g_host.codePageLoaded = 0;
    g_host.utf8Host = 0;
}

// Control strings the terminal has no use for are read to their end and
// shown nowhere: OSC (ended by BEL or ST), PM, APC, SOS, in 7 and 8 bits.
TEST(Vt220Strings, OscPmApcAndSosAreConsumed) {
    const struct {
        const char* name;
        std::string input;
        bool utf8;
    } cases[] = {
        {"xterm title ended by BEL", "\x1b]0;user@host: ~\x07" "ok", false},
        {"title ended by ST", "\x1b]2;title\x1b\\" "ok", false},
        {"PM", "\x1b^private\x1b\\" "ok", false},
        {"APC", "\x1b_app\x1b\\" "ok", false},
        {"SOS", "\x1bXstring\x1b\\" "ok", false},
        {"8-bit OSC and ST", "\x9d" "0;t\x9c" "ok", false},
        {"CAN cancels", "\x1b]0;t\x18" "ok", false},
        {"ESC other than ST stays inside", "\x1b]0;a\x1bq\x07" "ok", false},
        {"UTF-8 title", "\x1b]0;caf\xc3\xa9 \xe2\x94\x90\x07" "ok", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed_all_splits("", c.input, EMU_VT220, c.utf8 ? utf8_on : nullptr);
        EXPECT_EQ(row_text(0).substr(0, 3), "ok ");
        EXPECT_EQ(g_vt220.state, VT_GROUND);
        g_host.utf8Host = 0;
    }
}

}  // namespace

namespace {

// The ansi PC font (SGR 11): a byte is that PC glyph. In UTF-8 host mode
// the host's text is decoded first (ncursesw sends the ansi entry's line
// drawing, U+00DA for 0xDA, as C3 9A); a character below 256 then selects
// the glyph of that byte, any other is its code page cell.
TEST(Vt220PcFont, Sgr11ShowsBytesAsPcGlyphs) {
    struct Case {
        const char* name;
        bool utf8;
        std::string input, cells;
    };
    const Case cases[] = {
        {"bytes", false, "\x1b[11m\xc4\xb3\xda\x1b[10m\xe9", "\xc4\xb3\xda\x82"},
        {"UTF-8 below 256", true, "\x1b[11m\xc3\x84\xc2\xb3\xc3\x9a\x1b[10m\xc3\xa9", "\xc4\xb3\xda\x82"},
        {"UTF-8 past 255 is its cell", true, "\x1b[11m\xe2\x94\x80\xc3\x9a", "\xc4\xda"},
        {"UTF-8 C1 below 256 is the byte's glyph", true, "\x1b[11m\xc2\x9b" "2C", "\x9b" "2C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed_all_splits("", c.input, EMU_ANSI, c.utf8 ? utf8_on : nullptr);
        EXPECT_EQ(row_cells(0, c.cells.size()), c.cells);
        EXPECT_EQ(cell_char(0, static_cast<int>(c.cells.size())), ' ');
        g_host.utf8Host = 0;
    }
}

}  // namespace
