// The VT100 row: its controls, escape and control sequences and replies,
// each fed whole, split at every byte and one byte at a time.
#include "telnet/emulation/tests/vt220_fixture.h"

#include <functional>

namespace {

// One table row for run(). The prefix goes in with a single call, the input is then fed whole and
// in pieces, and check runs last. It takes no arguments, so it reads the result from the globals
// (cells, cursor, modes) that the final whole run leaves behind.
struct SeqCase {
    const char* name;
    bool letters;          // start from a screen of row letters
    std::string prefix;    // fed before the bytes under test (not split)
    std::string input;
    std::function<void()> check;
};

// Kept as a std::string so that ESC + "D" concatenates; two string literals could not be joined
// with +. The one-byte C1 forms are written out in the tables, for example "\x9b" for CSI.
const std::string ESC = "\033";
const std::string CSI = "\033[";

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Mirrors fill_letters(), so letters(2, 80) is an untouched row 2, eighty times 'c'. There is no
// wrap after 'z' here, so r has to stay below 26, which the 25 rows of the fixture do.
std::string letters(int r, int n) { return std::string(static_cast<size_t>(n), static_cast<char>('a' + r)); }

// Runs each row on its own emulator, so rows do not depend on one another. A split that gives
// another snapshot fails without ending the loop, and check still runs. Bytes that a check feeds
// itself are fed once, not split.
void run(const std::vector<SeqCase>& cases, void (*setup)() = nullptr) {
    for (const SeqCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A setup passed by the caller takes the place of the letters flag. Either one runs after
        // the installation and before the prefix, so cursor moves and regions in the prefix apply
        // to the filled screen.
        feed_all_splits(c.prefix, c.input, EMU_VT100, setup ? setup : c.letters ? fill_letters : nullptr);
        c.check();
    }
}

using P = std::pair<int, int>;

// Replaces the base SetUp, so the VT100 row is the one initialised, but inherits TearDown, which
// resets the printer and fails the test when the memory console recorded a violation.
class Vt100Test : public Vt220Test {
protected:
    void SetUp() override { vt220_fixture_install(EMU_VT100); }
};

TEST_F(Vt100Test, InitialisationState) {
    // Compared as a whole word, so an extra mode bit fails too. The colour bit comes from the
    // fixture and must survive the initialisation; the other two are added by it.
    EXPECT_EQ(g_host.terminalModes, uint32_t{MODE_COLOR_DISPLAY} | MODE_VT100 | MODE_KEYPAD_NUMERIC);
    EXPECT_EQ(g_vt100.lastColumn, 79);
    EXPECT_EQ(g_vt100.scrollBottom, 24);
    // 78 is not a multiple of 8; it is an additional stop just before the last column.
    EXPECT_TRUE(g_vt100.tabStops[8] && g_vt100.tabStops[72] && g_vt100.tabStops[78]);
    EXPECT_FALSE(g_vt100.tabStops[0] || g_vt100.tabStops[79]);
}

// The NUL row gives its length of 6 explicitly, because a string built from the bare literal would
// end at the first byte. In "ESC D E M" the cursor starts on row 4, D moves to 5, E to 6 and
// column 0, and M back to 5.
TEST_F(Vt100Test, Controls) {
    run({
        {"CR LF", false, "ab", "\r\ncd", [] { EXPECT_EQ(cursor(), P(1, 2)); }},
        {"LF keeps the column", false, "ab", "\n", [] { EXPECT_EQ(cursor(), P(1, 2)); }},
        {"LF in new line mode returns", false, CSI + "20h" + "ab", "\n", [] { EXPECT_EQ(cursor(), P(1, 0)); }},
        {"VT and FF are LF", false, "ab", "\x0b\x0c", [] { EXPECT_EQ(cursor(), P(2, 2)); }},
        {"BS stops at column 0", false, "a", "\b\b\bx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"HT to the stops, then the last column", false, "", "\tA" + std::string(12, '\t') + "B",
         [] {
             EXPECT_EQ(cell_char(0, 8), 'A');
             // After 'A' the cursor is in column 9. Eight tabs visit 16 to 72, the ninth 78, the
             // tenth 79, and the last two have nowhere to go.
             EXPECT_EQ(cell_char(0, 79), 'B');
         }},
        {"SO and SI switch GL to G1 and back", false, "", "\x0eq\x0fq",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xc4q"); }},
        {"SUB shows the error character", false, "", "\x1a", [] { EXPECT_EQ(cell_char(0, 0), 0xA8); }},
        {"NUL ENQ XON XOFF CAN DEL are ignored", false, "", std::string("\0\x05\x11\x13\x18\x7f", 6) + "x",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"C1 IND NEL", false, CSI + "3;5H", "\x84" "\x85", [] { EXPECT_EQ(cursor(), P(4, 0)); }},
        {"C1 HTS sets a stop", false, CSI + "1;4H", "\x88\r\t", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"C1 RI", false, CSI + "5;5H", "\x8d", [] { EXPECT_EQ(cursor(), P(3, 4)); }},
        {"C1 CSI", false, "", "\x9b" "5;9H", [] { EXPECT_EQ(cursor(), P(4, 8)); }},
        {"ESC D E M", false, CSI + "5;5H", ESC + "D" + ESC + "E" + ESC + "M", [] { EXPECT_EQ(cursor(), P(5, 0)); }},
        {"ESC M at the region top scrolls it down", true, CSI + "3;6r" + CSI + "3;1H", ESC + "M",
         [] {
             // Region 3;6 is rows 2 to 5 counted from zero and the cursor is on row 2. The region
             // moves down by one: row 2 becomes blank, row 3 receives the 'c' line, and row 6 lies
             // outside and keeps its own.
             EXPECT_EQ(row_text(2), blanks(80));
             EXPECT_EQ(row_text(3), letters(2, 80));
             EXPECT_EQ(row_text(6), letters(6, 80));
         }},
        {"ESC M above the region moves up, never scrolls", true, CSI + "5;10r" + CSI + "3;1H", ESC + "M",
         [] {
             // The cursor starts on row 2, above the region of rows 4 to 9, so it just moves to
             // row 1. Row 4 still holding its letters shows that the region did not scroll.
             EXPECT_EQ(cursor(), P(1, 0));
             EXPECT_EQ(row_text(4), letters(4, 80));
         }},
        {"ESC H sets a tab stop", false, CSI + "1;4H", ESC + "H\r\t", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"TBC 3 clears every stop", false, "", CSI + "3g\tx", [] { EXPECT_EQ(cell_char(0, 79), 'x'); }},
        {"ESC ESC shows a caret", false, "", ESC + ESC + "x", [] { EXPECT_EQ(row_text(0).substr(0, 3), "^x "); }},
        {"ESC P drops the next byte", false, "", ESC + "Pqabc", [] { EXPECT_EQ(row_text(0).substr(0, 4), "abc "); }},
        {"C1 DCS drops the next byte", false, "", "\x90qabc", [] { EXPECT_EQ(row_text(0).substr(0, 4), "abc "); }},
    });
}

// A 'q' tells the sets apart: 0xC4 through the graphics set, 'q' through ASCII. The ESC c row
// first reverses the defaults (G0 graphics, G1 ASCII, GL on G1), so that each of the three has to
// be put back.
TEST_F(Vt100Test, CharacterSets) {
    run({
        {"ESC ( 0 draws lines, ESC ( B returns", false, "", ESC + "(0q" + ESC + "(Bq",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xc4q"); }},
        {"ESC ) 0 into G1", false, "", ESC + ")0\x0ex\x0fx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xb3x"); }},
        {"ESC ( A is British", false, "", ESC + "(A#", [] { EXPECT_EQ(cell_char(0, 0), 0x9C); }},
        {"unknown final designates nothing", false, ESC + "(0", ESC + "(Kq", [] { EXPECT_EQ(cell_char(0, 0), 0xC4); }},
        {"ESC c: G0 ASCII, G1 graphics, GL G0", false, ESC + "(0" + ESC + ")B\x0e", ESC + "cq\x0eq",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "q\xc4"); }},
    });
}

TEST_F(Vt100Test, BritishKeyboardShowsThePound) {
    vt220_fixture_install(EMU_VT100);
    g_host.keyboardType = 2;
    // Asks the next output call to initialise again. SetUp has already initialised the emulator
    // with the earlier keyboard type, and G0 is chosen from that type during initialisation.
    g_host.emulatorRestart = 1;
    feed("#");
    EXPECT_EQ(cell_char(0, 0), 0x9C);
    // ESC c returns G0 to ASCII whatever the keyboard type. The second '#' is expected in column
    // 1, so the reset also leaves the cursor and the first character alone.
    feed(ESC + "c#");
    EXPECT_EQ(cell_char(0, 1), '#');
}

// Parameters count from 1 and the checks from 0. With region 5;10 and origin mode, 3;4 is row 4 +
// 2 = 6, column 3. CUU and CUD are held by a margin only when they start inside the region: from
// row 19, 18 up gives row 1, straight through it.
TEST_F(Vt100Test, Sequences) {
    run({
        {"CUP and HVP", false, "", CSI + "5;9H" + CSI + "7;3f", [] { EXPECT_EQ(cursor(), P(6, 2)); }},
        {"CUP clamps", false, "", CSI + "99;200H", [] { EXPECT_EQ(cursor(), P(24, 79)); }},
        {"CUP origin mode is region relative", false, CSI + "5;10r" + CSI + "?6h", CSI + "3;4H",
         [] { EXPECT_EQ(cursor(), P(6, 3)); }},
        {"CUU inside the region stops at its top", false, CSI + "5;10r" + CSI + "8;1H", CSI + "9A",
         [] { EXPECT_EQ(cursor(), P(4, 0)); }},
        {"CUU below the region moves freely", false, CSI + "5;10r" + CSI + "20;1H", CSI + "18A",
         [] { EXPECT_EQ(cursor(), P(1, 0)); }},
        {"CUD above the region moves freely", false, CSI + "5;10r" + CSI + "2;1H", CSI + "20B",
         [] { EXPECT_EQ(cursor(), P(21, 0)); }},
        {"CUF CUB 0 move one", false, CSI + "1;5H", CSI + "0C" + CSI + "0D" + CSI + "0D", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"ED does not home", true, CSI + "3;5H", CSI + "J",
         [] {
             EXPECT_EQ(cursor(), P(2, 4));
             // The cursor cell itself is erased: columns 0 to 3 stay and the 76 cells from column
             // 4 on are blank.
             EXPECT_EQ(row_text(2), letters(2, 4) + blanks(76));
             EXPECT_EQ(row_text(3), blanks(80));
         }},
        {"ED 1 and EL 2", true, CSI + "3;5H", CSI + "1J" + CSI + "2K",
         [] {
             // ED 1 clears rows 0 and 1 and row 2 up to the cursor; EL 2 then clears the rest of
             // row 2. Row 3 must be untouched by both.
             EXPECT_EQ(row_text(1), blanks(80));
             EXPECT_EQ(row_text(2), blanks(80));
             EXPECT_EQ(row_text(3), letters(3, 80));
         }},
        {"EL 1", true, CSI + "3;5H", CSI + "1K", [] { EXPECT_EQ(row_text(2), blanks(5) + letters(2, 75)); }},
        {"IL in the region", true, CSI + "5;10r" + CSI + "8;4H", CSI + "9L",
         [] {
             // Nine lines are asked for, but from row 7 to the region bottom at row 9 there are
             // three. The count is cut to those, and rows 6 and 10 on either side stay as they
             // were.
             EXPECT_EQ(row_text(6), letters(6, 80));
             for (int r = 7; r <= 9; ++r) EXPECT_EQ(row_text(r), blanks(80));
             EXPECT_EQ(row_text(10), letters(10, 80));
             // The prefix left the cursor in column 3; inserting lines also returns it to column
             // 0.
             EXPECT_EQ(cursor(), P(7, 0));
         }},
        {"DL in the region", true, CSI + "5;10r" + CSI + "8;1H", CSI + "9M",
         [] {
             EXPECT_EQ(row_text(4), letters(4, 80));
             EXPECT_EQ(row_text(6), letters(6, 80));
             for (int r = 7; r <= 9; ++r) EXPECT_EQ(row_text(r), blanks(80));
         }},
        {"IL outside the region does nothing", true, CSI + "5;10r" + CSI + "2;1H", CSI + "L",
         [] { EXPECT_EQ(row_text(1), letters(1, 80)); }},
        {"ICH", true, CSI + "1;3H", CSI + "2@", [] { EXPECT_EQ(row_text(0), "aa  " + letters(0, 76)); }},
        {"DCH", true, CSI + "1;3H", CSI + "2P", [] { EXPECT_EQ(row_text(0), letters(0, 78) + blanks(2)); }},
        {"ECH blanks in place", true, CSI + "1;3H", CSI + "3X",
         [] {
             // Two letters, three blanks and 75 letters make up the 80 columns, so nothing to the
             // right was shifted.
             EXPECT_EQ(row_text(0), "aa   " + letters(0, 75));
             EXPECT_EQ(cursor(), P(0, 2));
         }},
        {"ECH without parameters does nothing", true, CSI + "1;3H", CSI + "X",
         [] { EXPECT_EQ(row_text(0), letters(0, 80)); }},
        {"insert mode is recorded, text overwrites", true, CSI + "1;1H", CSI + "4hx",
         [] {
             EXPECT_TRUE(g_host.terminalModes & MODE_INSERT);
             EXPECT_EQ(row_text(0), "x" + letters(0, 79));
         }},
        {"DECSTBM without parameters is the whole screen", false, CSI + "5;10r", CSI + "r",
         [] { EXPECT_EQ(g_vt100.scrollBottom, 24); }},
        {"DECSTBM bottom not below top is ignored", false, CSI + "5;10r", CSI + "9;9r",
         [] {
             // 9;9 would be a region of one row. It is dropped as a whole, leaving both margins
             // from 5;10 in place.
             EXPECT_EQ(g_vt100.scrollTop, 4);
             EXPECT_EQ(g_vt100.scrollBottom, 9);
         }},
        {"CSI s / u", false, CSI + "5;5H", CSI + "s" + CSI + "H" + CSI + "u", [] { EXPECT_EQ(cursor(), P(4, 4)); }},
        {"CSI 5 i is ignored", false, "", CSI + "5ix", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"CSI > c is read to its final", false, "", CSI + ">0cx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"CSI ? J erases to the end", true, CSI + "3;5H", CSI + "?J", [] { EXPECT_EQ(row_text(3), blanks(80)); }},
        {"CSI ? 1 J erases with its parameter", true, CSI + "3;5H", CSI + "?1J",
         [] {
             // The parameter counts here, so the rows above the cursor go and row 3 stays. The
             // VT220 row differs: there the same bytes leave the screen alone.
             EXPECT_EQ(row_text(1), blanks(80));
             EXPECT_EQ(row_text(3), letters(3, 80));
         }},
        {"CSI ? other is shown", false, "", CSI + "?x", [] { EXPECT_EQ(row_text(0).substr(1, 3), "?x "); }},
    });
}

// Modes 2, 4, 12 and 20 fill the low four bits (0xF). Resetting 2 and 12 takes out bits 0 and 2,
// which leaves the 0xA expected in the first row.
TEST_F(Vt100Test, Modes) {
    run({
        {"SM/RM 2 4 12 20", false, "", CSI + "2;4;12;20h" + CSI + "2;12l",
         [] { EXPECT_EQ(g_host.terminalModes & 0xF, 0xAu); }},
        {"DEC private 1 4 8 18 19 25", false, "", CSI + "?1;4;8;18;19h",
         [] {
             // Masked to the five modes under test, because the initialisation has set other bits
             // in the same word.
             EXPECT_EQ(g_host.terminalModes & (MODE_CURSOR_APP | MODE_SMOOTH_SCROLL | MODE_AUTO_REPEAT |
                                               MODE_PRINT_FORM_FEED | MODE_PRINT_EXTENT),
                       MODE_CURSOR_APP | MODE_SMOOTH_SCROLL | MODE_AUTO_REPEAT | MODE_PRINT_FORM_FEED |
                           MODE_PRINT_EXTENT);
             feed(CSI + "?25l");
             EXPECT_FALSE(g_host.terminalModes & MODE_CURSOR_VISIBLE);
         }},
        {"DECAWM off keeps the last column", false, CSI + "?7l", std::string(85, 'x') + "y",
         [] {
             EXPECT_EQ(g_host.autoWrap, 0);
             // Without wrapping, the first 79 characters fill columns 0 to 78 and the remaining
             // ones overwrite each other in column 79, so the last byte, 'y', is what stays.
             EXPECT_EQ(cell_char(0, 79), 'y');
             EXPECT_EQ(row_text(1), blanks(80));
         }},
        {"DECOM reset restores the whole screen", false, CSI + "5;10r" + CSI + "?6h", CSI + "?6l",
         [] {
             EXPECT_EQ(g_vt100.scrollTop, 0);
             EXPECT_EQ(g_vt100.scrollBottom, 24);
         }},
        {"DECSCNM", false, CSI + "7m", CSI + "?5h",
         [] {
             EXPECT_TRUE(g_host.terminalModes & MODE_REVERSE_SCREEN);
             feed(CSI + "?5l");
             // The prefix had selected reverse with SGR 7. Leaving reverse screen ends in the
             // default attribute and does not bring that rendition back.
             EXPECT_EQ(g_screen.attribute, attribute_default());
         }},
        {"DECSCL 61", false, "", CSI + "61\"p", [] { EXPECT_TRUE(g_host.terminalModes & MODE_VT100); }},
        // Found by the libvterm comparison, as in the VT220 row.
        {"SGR after ESC 8 builds on the restored rendition", false, CSI + "1m" + ESC + "7" + CSI + "0m",
         ESC + "8" + CSI + "7mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_compose(REND_BOLD | REND_REVERSE) & 0xFF); }},
        {"ESC 8 restores auto wrap", false, ESC + "7" + CSI + "?7l", ESC + "8" + CSI + "1;80Hxy",
         [] {
             // Wrapping was on at ESC 7 and off afterwards. After the restore, 'x' fills column 79
             // and 'y' goes to the next row.
             EXPECT_EQ(g_host.autoWrap, 1);
             EXPECT_EQ(row_text(1).substr(0, 1), "y");
         }},
        {"ESC 8 restores no auto wrap", false, CSI + "?7l" + ESC + "7" + CSI + "?7h", ESC + "8" + CSI + "1;80Hxy",
         [] {
             // The mirror case: wrapping was off at the save, so 'y' replaces 'x' in column 79
             // although wrapping was switched on in between.
             EXPECT_EQ(g_host.autoWrap, 0);
             EXPECT_EQ(row_text(0).substr(79), "y");
         }},
        {"keypad modes", false, "", ESC + "=",
         [] {
             EXPECT_FALSE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
             feed(ESC + ">");
             EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
         }},
    });
}

// Cells hold 8 attribute bits while the composed attribute is wider, hence the mask with 0xFF in
// the checks.
TEST_F(Vt100Test, Sgr) {
    run({
        {"bold", false, "", CSI + "1mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_compose(REND_BOLD) & 0xFF); }},
        {"colours change nothing", false, "", CSI + "31;44mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF); }},
        {"reset", false, CSI + "1;4;7m", CSI + "0mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF); }},
    });
    // Has to be a setup function, because each fresh start sets the colour bit again. It captures
    // nothing, so it converts to the plain function pointer that feed_all_splits() takes.
    auto mono = [] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; };
    feed_all_splits("", CSI + "0;1mx", EMU_VT100, mono);
    EXPECT_EQ(cell_attr(0, 0), 0x0F);
    // Starts from a new emulator, so the bold of the call above is not part of the 0x81 expected
    // here.
    feed_all_splits("", CSI + "4;5mx", EMU_VT100, mono);
    EXPECT_EQ(cell_attr(0, 0), 0x81);
}

// After ESC SP G the answer still begins with the two-byte ESC [, whereas the VT220 table expects
// the one-byte 0x9B for the same bytes.
TEST_F(Vt100Test, Replies) {
    struct Reply {
        const char* name;
        std::string prefix, input, expected;
    };
    const std::vector<Reply> cases = {
        {"DA", "", CSI + "c", "\033[?1;2c"},
        {"DA with parameters", "", CSI + "1c", "\033[?1;2c"},
        {"DECID", "", ESC + "Z", "\033[?1;2c"},
        {"DSR status", "", CSI + "5n", "\033[0n"},
        {"CPR 5;9", CSI + "5;9H", CSI + "6n", "\033[5;9R"},
        {"printer status", "", CSI + "?15n", "\033[?10n"},
        {"UDK status", "", CSI + "?25n", "\033[?20n"},
        {"keyboard language", "", CSI + "?26n", "\033[?27;1n"},
        {"C1 CSI request", "", "\x9b" "5n", "\033[0n"},
        {"8-bit controls never answer", ESC + " G", CSI + "5n", "\033[0n"},
    };
    for (const Reply& c : cases) {
        SCOPED_TRACE(c.name);
        feed_all_splits(c.prefix, c.input, EMU_VT100);
        // The request has been fed many times by now, but the last run began from a fresh fixture,
        // so a single reply is expected.
        EXPECT_EQ(g_sent_protocol, c.expected);
        EXPECT_EQ(g_sent, "");  // never echoed as user data
    }
}

// Needs a console of another size, so it does not use the fixture class and installs the emulator
// itself. The last cell, row 23 and column 131 from zero, is reported as 24;132.
TEST(Vt100Screen, CursorReportOn132Columns) {
    vt220_fixture_install(EMU_VT100, 24, 132);
    feed(CSI + "24;132H" + CSI + "6n");
    EXPECT_EQ(g_sent_protocol, "\033[24;132R");
    // Replies are appended to one string; without this the second comparison would still see the
    // first report.
    g_sent_protocol.clear();
    feed(CSI + "5;9H" + CSI + "6n");
    EXPECT_EQ(g_sent_protocol, "\033[5;9R");
}

// The plain text after each broken sequence shows where parsing resumed. In CSI 1, 0x01, "2Hx" the
// control ends the sequence, so "2Hx" appears as text; in "zzp" the letters are skipped up to the
// final p and only 'x' appears.
TEST_F(Vt100Test, MalformedSequences) {
    run({
        {"unknown escape is dropped", false, "", ESC + "#9x", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"CAN ends a sequence", false, "", CSI + "5\x18x", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"SUB in a sequence shows the error character", false, "", CSI + "5\x1ax",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xa8x"); }},
        {"ESC in a sequence shows ^[", false, "", CSI + "5" + ESC + "[1;3H",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "^["); EXPECT_EQ(cursor(), P(0, 2)); }},
        {"overlong parameter text", false, "", CSI + std::string(300, '1') + "mx",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"leading zeros fit", false, "", CSI + "00000000004;000000001H", [] { EXPECT_EQ(cursor(), P(3, 0)); }},
        {"a control inside a sequence ends it", false, "", CSI + "1\x01" "2Hx",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "2Hx"); }},
        {"DECSCL waits for its final", false, "", CSI + "61\"zzp" + "x",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
    });
}

TEST_F(Vt100Test, TraceNamesUnknownSequences) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The file is set before tracing is switched on and removed after it is switched off, so
    // tracing is never on without a file.
    g_host.debugFile = f;
    g_host.traceOn = 1;
    feed(ESC + "#9" + CSI + "1;2z" + CSI + "1\x01");
    g_host.traceOn = 0;
    g_host.debugFile = nullptr;
    char text[256] = {};
    // The stream was just written to, and C requires a repositioning call before it may be read.
    std::rewind(f);
    const size_t size = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "# Unknown escape sequence: ESC #9\n# Unknown escape sequence: CSI 1;2z\n"
                                       "# Invalid escape sequence: CSI 1 ??\n");
}

}  // namespace
