// Behaviour the VT100 and VT220 rows share: VT52 mode, DECALN, DECCOLM and
// DECSC/DECRC with the character sets; each case is run on both rows, fed
// whole, split at every byte and one byte at a time.
#include "telnet/emulation/tests/vt220_fixture.h"

#include <functional>

namespace {

// Runs scripted byte streams through the emulators and compares the resulting screen, cursor,
// modes and replies with worked-out values. A case pairs a prefix that sets the starting state
// with the input under test and a closure that inspects the shared globals. run_both feeds it to
// the VT220 row, then the VT100 row, and calls the closure after feed_all_splits returns, so a
// closure sees just the final state. Rows and columns in the checks count from 0, while the CSI
// sequences fed in count from 1.
struct SharedCase {
    const char* name;
    // Asks for fill_letters before the prefix. Checks then expect row r to hold the letter 'a' +
    // r, which shows whether a row moved, scrolled or was erased.
    bool letters;
    std::string prefix;
    std::string input;
    std::function<void()> check;
};

const std::string ESC = "\033";
const std::string CSI = "\033[";
// This is itself an ANSI sequence, so it has to be fed while the parser is still in ANSI mode.
const std::string VT52 = "\033[?2l";

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string letters(int r, int n) { return std::string(static_cast<size_t>(n), static_cast<char>('a' + r)); }
// VT52 addressing sends the row first, then the column, each plus 32. addr(5, 10) is ESC Y
// followed by bytes 37 and 42, '%' and '*'.
std::string addr(int row, int col) { return ESC + "Y" + static_cast<char>(32 + row) + static_cast<char>(32 + col); }

using P = std::pair<int, int>;

void run_both(const std::vector<SharedCase>& cases) {
    for (int row : {EMU_VT220, EMU_VT100}) {
        for (const SharedCase& c : cases) {
            // A failed check reports a line inside a closure that serves both rows, so the trace
            // has to say which case and row were running.
            SCOPED_TRACE(std::string(c.name) + (row == EMU_VT100 ? " (vt100)" : " (vt220)"));
            feed_all_splits(c.prefix, c.input, row, c.letters ? fill_letters : nullptr);
            c.check();
            // Tested after the closure, because some closures feed further bytes themselves.
            EXPECT_EQ(g_console_violations, "");
        }
    }
}

TEST(VtShared, Vt52Mode) {
    // In the first case ESC A at row 0 leaves the row alone, and two steps left and one right take
    // column 5 to 4.
    run_both({
        {"cursor keys move without scrolling", false, VT52 + addr(0, 5), ESC + "A" + ESC + "D" + ESC + "D" + ESC + "C",
         [] { EXPECT_EQ(cursor(), P(0, 4)); }},
        {"ESC B stops at the last row", true, VT52 + addr(24, 0), ESC + "B",
         [] {
             // Row 24 is the last of 25. Row 0 keeping its letters proves that ESC B did not
             // scroll.
             EXPECT_EQ(cursor(), P(24, 0));
             EXPECT_EQ(row_text(0), letters(0, 80));
         }},
        {"ESC Y addresses with a 32 offset", false, VT52, addr(5, 10) + "x",
         [] { EXPECT_EQ(cell_char(5, 10), 'x'); }},
        {"ESC Y past the screen stops at its edge", false, VT52, ESC + "Y\x7e\x7e" "x",
         [] { EXPECT_EQ(cell_char(24, 79), 'x'); }},
        {"ESC H homes", false, VT52 + addr(7, 7), ESC + "H", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"ESC I at the top scrolls down", true, VT52, ESC + "I",
         [] {
             EXPECT_EQ(row_text(0), blanks(80));
             EXPECT_EQ(row_text(1), letters(0, 80));
         }},
        {"ESC I below the top moves up", true, VT52 + addr(3, 2), ESC + "I",
         [] {
             EXPECT_EQ(cursor(), P(2, 2));
             EXPECT_EQ(row_text(0), letters(0, 80));
         }},
        {"ESC J and ESC K erase to the end", true, VT52 + addr(3, 4), ESC + "K" + addr(10, 0) + ESC + "J",
         [] {
             // ESC K at column 4 keeps 4 letters and blanks the other 76. ESC J from row 10,
             // column 0 then clears rows 10 to 24 and leaves row 9 whole.
             EXPECT_EQ(row_text(3), letters(3, 4) + blanks(76));
             EXPECT_EQ(row_text(9), letters(9, 80));
             EXPECT_EQ(row_text(10), blanks(80));
             EXPECT_EQ(row_text(24), blanks(80));
         }},
        {"ESC F graphics, ESC G back", false, VT52, "q" + ESC + "Fq" + ESC + "Gq",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "q\xc4q"); }},
        {"ESC Z identifies", false, VT52, ESC + "Z", [] { EXPECT_EQ(g_sent_protocol, "\033/Z"); }},
        {"ESC = and ESC > switch the keypad", false, VT52, ESC + "=",
         [] {
             EXPECT_FALSE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
             // The second half is fed here because the closure can look at the state between the
             // two sequences.
             feed(ESC + ">");
             EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
         }},
        {"ANSI sequences are not read", false, VT52, CSI + "5;5H",
         [] {
             // VT52 mode swallows ESC and '[' as an escape without effect, so the remaining "5;5H"
             // is printed as text.
             EXPECT_EQ(row_text(0).substr(0, 5), "5;5H ");
             EXPECT_TRUE(g_host.terminalModes & MODE_VT52);
         }},
        {"controls act as in ANSI mode", false, VT52 + "ab", "\r\n\tc\bd",
         [] {
             // CR LF goes to row 1, column 0, and the tab to column 8. 'c' is written there,
             // backspace returns to it, and 'd' replaces it, leaving the cursor at column 9.
             EXPECT_EQ(cell_char(1, 8), 'd');
             EXPECT_EQ(cursor(), P(1, 9));
         }},
        {"a control inside ESC Y acts and abandons it", false, VT52 + addr(2, 2), ESC + "Y\r" "x",
         [] { EXPECT_EQ(cell_char(2, 0), 'x'); }},
        {"ESC < returns to ANSI mode", false, VT52 + ESC + "F", ESC + "<" + CSI + "5;5Hq",
         [] {
             EXPECT_FALSE(g_host.terminalModes & MODE_VT52);
             // The prefix left VT52 graphics on. A plain 'q' shows that this choice does not carry
             // over into ANSI mode.
             EXPECT_EQ(cell_char(4, 4), 'q');
         }},
    });
}

// Back from VT52 mode a VT220 is at level 1: S8C1T is not recognised, the
// replies stay 7-bit until DECSCL selects level 2 (vttest menu 7 checks).
TEST(VtShared, Vt220LeavesVt52ModeAtLevelOne) {
    const EmulatorSnapshot s =
        feed_all_splits(VT52, ESC + "<" + ESC + " G" + CSI + "6n" + CSI + "62\"p" + ESC + " G" + CSI + "5n");
    // The first report is 7-bit although ESC SP G came before it; the second starts with 0x9B
    // because level 2 was selected before ESC SP G was repeated. The literal is split since
    // "\x9b0" would be read as one longer hex escape.
    EXPECT_EQ(s.sentProtocol, "\033[1;1R\x9b" "0n");
}

TEST(VtShared, ScreenAlignment) {
    run_both({
        {"DECALN fills with E, resets the margins, homes", false, CSI + "1;4m" + CSI + "5;10r" + CSI + "7;7H",
         ESC + "#8",
         [] {
             for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), std::string(80, 'E'));
             // Bold and underline were on before DECALN, so the default attribute here shows that
             // the fill ignores the current rendition.
             EXPECT_EQ(cell_attr(12, 40), attribute_default() & 0xFF);
             EXPECT_EQ(cursor(), P(0, 0));
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_EQ(frame().scrollBottom, 24);
         }},
    });
}

TEST(VtShared, ColumnMode) {
    run_both({
        {"DECCOLM clears, homes and resets the margins", true, CSI + "5;10r" + CSI + "9;9H", CSI + "?3h",
         [] {
             EXPECT_EQ(frame().lastColumn, 131);
             EXPECT_EQ(cursor(), P(0, 0));
             EXPECT_EQ(g_memory_console.columns, 132);
             EXPECT_EQ(row_text(8), blanks(132));
             EXPECT_EQ(frame().scrollBottom, 24);
             // Going back to 80 columns starts from the wide screen the checks above have just
             // confirmed.
             feed(CSI + "?3l");
             EXPECT_EQ(frame().lastColumn, 79);
             EXPECT_EQ(g_memory_console.columns, 80);
             EXPECT_EQ(row_text(8), blanks(80));
         }},
    });
}

// On an 80-column screen DECCOLM gives the screen all 132 columns: text
// past column 79 stays on its row, never wraps into the next.
std::string ruler(int n) {
    // Column c shows c % 10, so ruler(12) is "012345678901" and a dropped or shifted character
    // breaks the comparison.
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}

TEST(VtShared, WideScreenOnNarrowConsole) {
    run_both({
        {"a 132-character line stays on its row", false, CSI + "?3h", ruler(132) + CSI + "?7l",
         [] {
             EXPECT_EQ(row_text(0), ruler(132));
             EXPECT_EQ(row_text(1), blanks(132));
             // Filling the last column leaves the cursor on it; the move to the next row waits for
             // another character.
             EXPECT_EQ(cursor(), P(0, 131));
         }},
        {"autowrap wraps at column 132, not 80", false, CSI + "?3h" + CSI + "?7h", ruler(133),
         [] {
             EXPECT_EQ(row_text(0), ruler(132));
             // The 133rd character has index 132, and 132 % 10 is 2, so a '2' opens the next row.
             EXPECT_EQ(row_text(1), "2" + blanks(131));
             EXPECT_EQ(cursor(), P(1, 1));
         }},
        {"moves past column 79 and back keep their positions", false, CSI + "?3h",
         CSI + "3;120HA" + CSI + "3;10HB" + CSI + "3;132HC" + CSI + "3;100H" + CSI + "3;5H" + "D" + CSI + "200CE",
         [] {
             // Columns 120, 10 and 5 in the sequences are indexes 119, 9 and 4 here. 'C' was
             // written at index 131 first and 'E' later replaces it.
             const std::string r = row_text(2);
             EXPECT_EQ(r[119], 'A');
             EXPECT_EQ(r[9], 'B');
             EXPECT_EQ(r[4], 'D');
             EXPECT_EQ(r[131], 'E');  // CUF stops at the last of the 132 columns
             EXPECT_EQ(row_text(3), blanks(132));
             EXPECT_EQ(cursor(), P(2, 131));
         }},
        {"erase to end of line reaches column 131", false, CSI + "?3h" + ruler(132) + "\r\n" + ruler(132),
         CSI + "1;100H" + CSI + "K",
         [] {
             // Column 100 is index 99, so 99 characters stay and 33 are blanked, 132 in all.
             EXPECT_EQ(row_text(0), ruler(99) + blanks(33));
             EXPECT_EQ(row_text(1), ruler(132));
         }},
    });
}

TEST(VtShared, SaveCursorKeepsTheCharacterSets) {
    // In the first case the 'q' written under ESC ( B lands in column 0 and is overwritten,
    // because ESC 8 brings back the position as well as the set.
    run_both({
        {"ESC ( 0, ESC 7, ESC ( B, ESC 8: line drawing again", false, "",
         ESC + "(0" + ESC + "7" + ESC + "(Bq" + ESC + "8qqq",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "\xc4\xc4\xc4"); }},
        {"the G1 designation and SO come back", false, "", ESC + ")0\x0e" + ESC + "7" + ESC + ")B\x0f" + ESC + "8q",
         [] { EXPECT_EQ(cell_char(0, 0), 0xC4); }},
        {"position and rendition come back", false, CSI + "5;5H" + CSI + "1m", ESC + "7" + CSI + "H" + CSI + "0m" + ESC + "8x",
         [] {
             EXPECT_EQ(cell_char(4, 4), 'x');
             EXPECT_EQ(cell_attr(4, 4), attribute_compose(REND_BOLD) & 0xFF);
         }},
    });
}

// SGR read whole (the ground state's short path) and byte by byte must
// agree for every parameter form, colour and monochrome.
TEST(VtShared, SgrShortPathMatchesTheParser) {
    const std::vector<std::string> forms = {
        "m", "0m", "1m", "1;4;5;7m", ";1m", "1;m", ";;m", "01;004m", "300m", "4;300;1m", "31;44m", "1;31;44;7m",
        "0000000000000000001m",    // 19 digits and the final: fits
        "00000000000000000001m",   // 20 parameter characters
        "000000000000000000001m",  // 21: past the short path
        "1;2;3;4;5;6;7;8;9;0;1m", "1:4m", "?1m", "1 m"};
    // No capture, so the lambda converts to the plain function pointer that the setup argument
    // takes.
    void (*monochrome)() = [] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; };
    for (int row : {EMU_VT220, EMU_VT100, EMU_ANSI}) {
        for (bool mono : {false, true}) {
            for (const std::string& f : forms) {
                SCOPED_TRACE(f + (mono ? " mono" : " colour") + " row " + std::to_string(row));
                // Reverse is on beforehand, so a form that resets differs from one that adds. 'y'
                // and 'z' carry the attributes after the first and second use of the form. With no
                // check following, the agreement rests on feed_all_splits.
                feed_all_splits(CSI + "7m", "x" + CSI + f + "y" + CSI + f + CSI + "1mz", row,
                                mono ? monochrome : nullptr);
            }
        }
    }
}

// vttest's VT102 insert-mode screen: inserting at the last column of a full
// row wraps first and keeps the cell in the last column.
TEST(VtShared, InsertModeKeepsTheLastColumn) {
    const std::string input = CSI + "4h" + std::string(130, '*') + CSI + "4l";
    feed_all_splits(CSI + "1;1HA" + CSI + "1;2HB" + CSI + "1D", input, EMU_VT220);
    // The cursor starts on 'B' at column 1. 79 stars fill columns 1 to 79, pushing 'B' off the
    // row, and the other 51 of the 130 wrap to row 1, leaving 29 blanks.
    EXPECT_EQ(row_text(0), "A" + std::string(79, '*'));
    EXPECT_EQ(row_text(1), std::string(51, '*') + blanks(29));
    EXPECT_EQ(g_console_violations, "");
}

}  // namespace
