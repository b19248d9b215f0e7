// Controls, escape and control sequences of the VT220 and VT100 rows, one
// table for both: each case runs on the rows it names (both unless said),
// fed whole, split at every byte and one byte at a time, and its effect on
// cursor, cells, modes and replies is checked.
#include "telnet/emulation/tests/vt220_fixture.h"

#include <functional>

namespace {

// One row of a table. The prefix builds the starting state, the input holds the bytes whose
// splitting is under test, and check runs once on the state that feed_all_splits leaves behind.
struct SeqCase {
    const char* name;
    // This flag has no effect when run is given a setup function, because setup takes the place of
    // fill_letters.
    bool letters;          // start from a screen of row letters
    std::string prefix;    // fed before the bytes under test (not split)
    std::string input;
    // The lambdas capture nothing and read the global emulator state. A check may feed more bytes
    // to test a follow-up step, but those go in as one plain feed and are not split.
    std::function<void()> check;
};

// ESC and CSI are std::string objects, so that a case can join them to literals with +. Two plain
// literals could not be added that way.
const std::string ESC = "\033";
const std::string CSI = "\033[";

// Builds the expected text of an erased row or part of one. Row comparisons cover the full width,
// so the pieces of an expected row must add up to 80, or to 132 in wide mode.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Gives n cells of the text that fill_letters puts in row r, counted from 0: row 0 is 'a', row 9
// is 'j' and row 24 is 'y'. Since each row has its own letter, a test can tell which row moved
// where after a scroll.
std::string letters(int r, int n) { return std::string(static_cast<size_t>(n), static_cast<char>('a' + r)); }

// The rows a table runs on.
constexpr int kVt220 = 1, kVt100 = 2, kBoth = kVt220 | kVt100;

// Runs a table on the rows named by the mask, with the VT220 row first. Each case is fed through
// feed_all_splits and then checked, so a case must bring its whole starting state in its prefix,
// its letters flag or the shared setup, and must not count on the case before it.
void run(const std::vector<SeqCase>& cases, int rows = kBoth, void (*setup)() = nullptr) {
    for (const int row : {EMU_VT220, EMU_VT100}) {
        // The mask is tested per row: kBoth is 3 and passes for both, while kVt100 is 2 and skips
        // the VT220 pass.
        if (!(rows & (row == EMU_VT100 ? kVt100 : kVt220))) continue;
        for (const SeqCase& c : cases) {
            // The same lambda serves both rows, so a failing line number alone does not tell which
            // row failed. The trace adds the case name and the row.
            SCOPED_TRACE(std::string(c.name) + (row == EMU_VT100 ? " (vt100)" : " (vt220)"));
            // A given setup wins over the letters flag; without either, a null pointer is passed
            // and the case starts with no extra preparation.
            feed_all_splits(c.prefix, c.input, row, setup ? setup : c.letters ? fill_letters : nullptr);
            c.check();
            // Looked at after each case, so that a violation recorded while feeding or inside
            // check is reported under this case's trace.
            EXPECT_EQ(g_console_violations, "");
        }
    }
}


using P = std::pair<int, int>;

// Expected positions are pairs of row and column counted from 0, while the sequences count from 1:
// CSI 5;9H ends at (4, 8). In origin mode the row is added to the region top, so with region 5;10
// the sequence CSI 3;4H gives row 4 + 2 = 6, and row 20 would give 23 but stops at the region
// bottom, 9.
TEST_F(Vt220Test, CursorMovement) {
    // Vertical moves stop at a margin only when they would cross it from inside the region. With
    // region 5;10, CUU 9 from index 7 stops at 4, but CUU 18 from index 19, below the region,
    // passes through it to index 1. CUD 20 from index 1, above the region, likewise reaches 21.
    // Outside the region the screen edge is the limit.
    run({
        {"CUP row;col", false, "", CSI + "5;9H", [] { EXPECT_EQ(cursor(), P(4, 8)); }},
        {"HVP", false, "", CSI + "7;3f", [] { EXPECT_EQ(cursor(), P(6, 2)); }},
        {"CUP no parameters homes", false, CSI + "9;9H", CSI + "H", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"CUP 0;0 counts as 1;1", false, CSI + "9;9H", CSI + "0;0H", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"CUP clamps to the screen", false, "", CSI + "99;200H", [] { EXPECT_EQ(cursor(), P(24, 79)); }},
        {"CUP one parameter is the row", false, CSI + "3;30H", CSI + "12H", [] { EXPECT_EQ(cursor(), P(11, 0)); }},
        {"CUP origin mode is region relative", false, CSI + "5;10r" + CSI + "?6h", CSI + "3;4H",
         [] { EXPECT_EQ(cursor(), P(6, 3)); }},
        {"CUP origin mode stops at the region bottom", false, CSI + "5;10r" + CSI + "?6h", CSI + "20;1H",
         [] { EXPECT_EQ(cursor(), P(9, 0)); }},
        {"CUP origin mode, row only", false, CSI + "5;10r" + CSI + "?6h", CSI + "2H",
         [] { EXPECT_EQ(cursor(), P(5, 0)); }},
        // Parameters are 16-bit: 300 is no alias of 44.
        {"CUF 300 stops at the last column", false, "", CSI + "300C", [] { EXPECT_EQ(cursor(), P(0, 79)); }},
        {"CUF stops at the last column", false, "", CSI + "100C", [] { EXPECT_EQ(cursor(), P(0, 79)); }},
        {"CUF 0 moves one", false, "", CSI + "0C", [] { EXPECT_EQ(cursor(), P(0, 1)); }},
        {"CUB stops at column 0", false, CSI + "1;5H", CSI + "9D", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"CUU inside the region stops at its top", false, CSI + "5;10r" + CSI + "8;1H", CSI + "9A",
         [] { EXPECT_EQ(cursor(), P(4, 0)); }},
        {"CUU below the region moves freely", false, CSI + "5;10r" + CSI + "20;1H", CSI + "18A",
         [] { EXPECT_EQ(cursor(), P(1, 0)); }},
        {"CUU above the region never moves down", false, CSI + "5;10r" + CSI + "2;1H", CSI + "5A",
         [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"CUD inside the region stops at its bottom", false, CSI + "5;10r" + CSI + "6;1H", CSI + "20B",
         [] { EXPECT_EQ(cursor(), P(9, 0)); }},
        {"CUD above the region moves freely", false, CSI + "5;10r" + CSI + "2;1H", CSI + "20B",
         [] { EXPECT_EQ(cursor(), P(21, 0)); }},
        {"CUD below the region stops at the last row", false, CSI + "5;10r" + CSI + "20;1H", CSI + "20B",
         [] { EXPECT_EQ(cursor(), P(24, 0)); }},
        {"CSI s / u", false, CSI + "4;7H" + CSI + "s" + CSI + "20;20H", CSI + "u",
         [] { EXPECT_EQ(cursor(), P(3, 6)); }},
        {"BS stops at column 0", false, "", "\b\b", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"BS", false, "abc", "\b", [] { EXPECT_EQ(cursor(), P(0, 2)); }},
        {"CR", false, "abc", "\r", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
    });
}

// The starting stops are at columns 8, 16 and so on up to 72, counted from 0. TBC 0 at column 8
// therefore makes a tab from column 0 land on 16, and with no stop left a tab goes to column 79.
TEST_F(Vt220Test, TabStops) {
    // In the case with text near the margin, the eight letters start at column 69 and end at 76,
    // so the tab leaves from 77. Columns 77 and 78 stay blank and x lands in 79, which is the "gh
    // x" read from column 75.
    run({
        {"HT from 70 stops at 72, then the last column", false, CSI + "1;71H", "\t",
         [] {
             // The tab under test runs from 70 to the stop at 72. The two tabs fed here then show
             // that the last column acts as a final stop and that a further tab neither wraps nor
             // moves.
             EXPECT_EQ(cursor(), P(0, 72));
             feed("\t");
             EXPECT_EQ(cursor(), P(0, 79));
             feed("\t");
             EXPECT_EQ(cursor(), P(0, 79));
         }},
        {"HTS then HT", false, CSI + "1;4H", ESC + "H" + "\r\t", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"C1 HTS", false, CSI + "1;4H", "\x88\r\t", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"TBC 0 clears the stop at the cursor", false, CSI + "1;9H", CSI + "g\r\t",
         [] { EXPECT_EQ(cursor(), P(0, 16)); }},
        {"TBC 3 clears every stop", false, "", CSI + "3g\t", [] { EXPECT_EQ(cursor(), P(0, 79)); }},
        // HT with no stop before the last column goes to the last column.
        {"HT from 78 goes to the last column", false, CSI + "1;79H", "\tx",
         [] {
             // The x is written in column 79, and the cursor still reports 79 because the wrap
             // waits for another character.
             EXPECT_EQ(row_text(0).substr(79), "x");
             EXPECT_EQ(cursor(), P(0, 79));
         }},
        {"HT after TBC 3 from text near the margin", false, CSI + "3g" + CSI + "2;70H", "abcdefgh\tx",
         [] { EXPECT_EQ(row_text(1).substr(75), "gh  x"); }},
        {"HT in the last column stays, wrap still pending", false, CSI + "1;80H", "x\ty",
         [] {
             // The x fills the last column and leaves a wrap pending. The tab has nowhere to go
             // and must not cancel that wrap, so y starts the next row. This differs from BS and
             // CUP, which do drop it.
             EXPECT_EQ(row_text(0).substr(79), "x");
             EXPECT_EQ(row_text(1).substr(0, 1), "y");
         }},
    });
}

// Region 5;10 means indices 4 to 9. Rows 3 and 10 are the neighbours just outside, and the checks
// on them catch a scroll that is one row too wide.
TEST_F(Vt220Test, IndexAndScrolling) {
    run({
        {"LF at the region bottom scrolls the region only", true, CSI + "5;10r" + CSI + "10;1H", "\n",
         [] {
             // Row 4 loses its own letters and takes those of row 5, the bottom row 9 becomes
             // blank, and the cursor stays on the bottom row.
             EXPECT_EQ(cursor(), P(9, 0));
             EXPECT_EQ(row_text(3), letters(3, 80));
             EXPECT_EQ(row_text(4), letters(5, 80));
             EXPECT_EQ(row_text(9), blanks(80));
             EXPECT_EQ(row_text(10), letters(10, 80));
         }},
        {"LF below the region stops at the last row", true, CSI + "5;10r" + CSI + "25;1H", "\n",
         [] {
             // The last screen row lies outside the region here, so a line feed has no room to
             // move and must not scroll anything either. The letters of row 24 are still in place.
             EXPECT_EQ(cursor(), P(24, 0));
             EXPECT_EQ(row_text(24), letters(24, 80));
         }},
        {"LF keeps the column; new-line mode returns", false, CSI + "1;5H", "\n" + CSI + "20h" + "\v",
         [] { EXPECT_EQ(cursor(), P(2, 0)); }},
        {"IND (C1 and ESC D) keeps the column", false, CSI + "1;5H" + CSI + "20h", "\x84" + ESC + "D",
         [] { EXPECT_EQ(cursor(), P(2, 4)); }},
        {"NEL (C1 and ESC E)", false, CSI + "1;5H", "\x85" + std::string("xy") + ESC + "E",
         [] {
             // The C1 form moves from (0, 4) to (1, 0), where xy is written, and the ESC form goes
             // on to (2, 0). Had either kept its column, as IND does, xy or the cursor would be
             // off column 0.
             EXPECT_EQ(cursor(), P(2, 0));
             EXPECT_EQ(row_text(1).substr(0, 2), "xy");
         }},
        {"RI at the region top scrolls it down", true, CSI + "5;10r" + CSI + "5;1H", ESC + "M",
         [] {
             // A reverse scroll: the letters of row 4 move down to row 5, row 4 becomes blank, and
             // row 10 below the region is untouched.
             EXPECT_EQ(cursor(), P(4, 0));
             EXPECT_EQ(row_text(4), blanks(80));
             EXPECT_EQ(row_text(5), letters(4, 80));
             EXPECT_EQ(row_text(10), letters(10, 80));
         }},
        {"RI above the region at row 0 stays", true, CSI + "6;10r" + CSI + "1;1H", ESC + "M" + "\x8D",
         [] {
             // Row 0 is above the region top at index 5, so neither the ESC form nor the C1 form
             // scrolls. The whole screen is compared, since a wrong scroll could start at row 0 or
             // at the region top.
             EXPECT_EQ(cursor(), P(0, 0));
             for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), letters(r, 80)) << r;
         }},
        {"CR with crmod also indexes", false, "ab", "\r",
         [] {
             // The CR under test ran with mapCr at 0 and stayed on row 0. With the flag set, one
             // more CR also moves down to row 1. g_host is global, so the flag is put back before
             // the check ends.
             g_host.mapCr = 1;
             feed("\r");
             g_host.mapCr = 0;
             EXPECT_EQ(cursor(), P(1, 0));
         }},
    });
}

// The erase forms that work from the cursor include the cursor cell. At column 40, erasing to the
// end leaves 40 letters, and erasing from the start blanks 41 cells and leaves 39.
TEST_F(Vt220Test, EraseInsertDelete) {
    // A parameter of 0 does not mean the same for each sequence. DCH 0 deletes one character, as
    // CUF 0 moves one column, but IL 0 inserts nothing. In the DCH case "abcdefgh" first becomes
    // "abefgh", then the 0 form removes the e and leaves "abfgh".
    run({
        {"ED 0", true, CSI + "11;41H", CSI + "J",
         [] {
             // The rows below the cursor are erased whole, the row above keeps its letters, and
             // the cursor does not move.
             EXPECT_EQ(row_text(10), letters(10, 40) + blanks(40));
             EXPECT_EQ(row_text(11), blanks(80));
             EXPECT_EQ(row_text(9), letters(9, 80));
             EXPECT_EQ(cursor(), P(10, 40));
         }},
        {"ED 1", true, CSI + "11;41H", CSI + "1J",
         [] {
             EXPECT_EQ(row_text(10), blanks(41) + letters(10, 39));
             EXPECT_EQ(row_text(0), blanks(80));
             EXPECT_EQ(row_text(11), letters(11, 80));
         }},
        {"ED 2 keeps the cursor", true, CSI + "11;41H", CSI + "2J",
         [] {
             for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), blanks(80));
             EXPECT_EQ(cursor(), P(10, 40));
         }},
        {"EL 0, 1, 2", true, CSI + "2;11H", CSI + "K" + CSI + "3;11H" + CSI + "1K" + CSI + "4;11H" + CSI + "2K",
         [] {
             // Three erases on three rows, each from column 10: the first keeps 10 letters, the
             // second blanks 11 cells with the cursor cell included, and the third clears the row
             // whatever the column.
             EXPECT_EQ(row_text(1), letters(1, 10) + blanks(70));
             EXPECT_EQ(row_text(2), blanks(11) + letters(2, 69));
             EXPECT_EQ(row_text(3), blanks(80));
         }},
        {"ECH erases in place", true, CSI + "10;20H", CSI + "5X",
         [] {
             // The cells after the erased ones do not move left, which separates ECH from DCH: 19
             // letters, 5 blanks and the same 56 letters to the end of the row.
             EXPECT_EQ(row_text(9), letters(9, 19) + blanks(5) + letters(9, 56));
             EXPECT_EQ(cursor(), P(9, 19));
         }},
        {"ECH past the end erases to the end only", true, CSI + "10;76H", CSI + "100X",
         [] {
             // From column 75 there are 5 cells left, so a count of 100 is cut to 5. The row below
             // is compared because an uncut count would run on into it.
             EXPECT_EQ(row_text(9), letters(9, 75) + blanks(5));
             EXPECT_EQ(row_text(10), letters(10, 80));
             EXPECT_EQ(cursor(), P(9, 75));
         }},
        {"ECH under underline writes plain blanks", true, CSI + "4m" + CSI + "10;20H", CSI + "2X",
         [] {
             // Underline is still switched on when the cells are erased, yet the erased cell has
             // attribute 7. Blanks with the current rendition would show as an underlined gap.
             EXPECT_EQ(row_text(9), letters(9, 19) + blanks(2) + letters(9, 59));
             EXPECT_EQ(cell_attr(9, 19), 7);
         }},
        {"IL in a region (rows 5-10, cursor row 8, 9 lines)", true, CSI + "5;10r" + CSI + "8;5H", CSI + "9L",
         [] {
             // The cursor is on index 7 of region 4 to 9, so there is room for three lines and the
             // count of 9 is cut to that. Rows 7 to 9 become blank, rows 4 to 6 above the cursor
             // and row 10 below the region stay, and the cursor goes to column 0.
             for (int r = 4; r <= 6; ++r) EXPECT_EQ(row_text(r), letters(r, 80)) << r;
             for (int r = 7; r <= 9; ++r) EXPECT_EQ(row_text(r), blanks(80)) << r;
             EXPECT_EQ(row_text(10), letters(10, 80));
             EXPECT_EQ(cursor(), P(7, 0));
         }},
        {"IL 0 inserts nothing, column 0", true, CSI + "8;5H", CSI + "0L",
         [] {
             // Even with nothing inserted the cursor still goes from column 4 to column 0, as long
             // as it is inside the region.
             EXPECT_EQ(row_text(7), letters(7, 80));
             EXPECT_EQ(cursor(), P(7, 0));
         }},
        {"IL without parameter inserts one", true, CSI + "8;5H", CSI + "L",
         [] {
             // Without a parameter the count is 1, unlike the explicit 0 above. The rows from 7
             // down move by one and the old last row is lost, so row 24 now holds the letters of
             // row 23.
             EXPECT_EQ(row_text(7), blanks(80));
             EXPECT_EQ(row_text(8), letters(7, 80));
             EXPECT_EQ(row_text(24), letters(23, 80));
         }},
        {"IL outside the region does nothing", true, CSI + "5;10r" + CSI + "12;5H", CSI + "L",
         [] {
             // Outside the region the sequence is dropped as a whole. The cursor keeps column 4,
             // so the move to column 0 belongs to a carried out insert and not to the parsing.
             EXPECT_EQ(row_text(11), letters(11, 80));
             EXPECT_EQ(cursor(), P(11, 4));
         }},
        {"DL 2 in a region", true, CSI + "5;10r" + CSI + "6;1H", CSI + "2M",
         [] {
             // Rows 7 to 9 move up to 5 to 7, and the two rows freed at the region bottom, 8 and
             // 9, are blank. Row 10 must not be pulled into the region.
             EXPECT_EQ(row_text(5), letters(7, 80));
             EXPECT_EQ(row_text(7), letters(9, 80));
             EXPECT_EQ(row_text(8), blanks(80));
             EXPECT_EQ(row_text(9), blanks(80));
             EXPECT_EQ(row_text(10), letters(10, 80));
         }},
        {"ICH", false, "abcdef" + CSI + "1;3H", CSI + "2@",
         [] {
             // The two blanks push "cdef" to the right while the cursor stays on the first of
             // them, so text typed next would fill the gap.
             EXPECT_EQ(row_text(0).substr(0, 8), "ab  cdef");
             EXPECT_EQ(cursor(), P(0, 2));
         }},
        {"DCH, DCH 0 deletes one", false, "abcdefgh" + CSI + "1;3H", CSI + "2P" + CSI + "0P",
         [] { EXPECT_EQ(row_text(0).substr(0, 6), "abfgh "); }},
    });
}

// scrollTop and scrollBottom count from 0 and both belong to the region, so 5;10 is stored as 4
// and 9.
TEST_F(Vt220Test, ScrollingRegion) {
    run({
        {"DECSTBM sets the region and homes", false, CSI + "9;9H", CSI + "5;10r",
         [] {
             // An accepted region also moves the cursor, here from (8, 8) to the corner. In origin
             // mode the corner is the region top, which the last case of this table shows as (4,
             // 0).
             EXPECT_EQ(frame().scrollTop, 4);
             EXPECT_EQ(frame().scrollBottom, 9);
             EXPECT_EQ(cursor(), P(0, 0));
         }},
        {"DECSTBM without parameters is the whole screen", false, CSI + "5;10r", CSI + "r",
         [] {
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_EQ(frame().scrollBottom, 24);
         }},
        {"DECSTBM 0;0 is the whole screen", false, CSI + "5;10r", CSI + "0;0r",
         [] {
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_EQ(frame().scrollBottom, 24);
         }},
        {"DECSTBM bottom above top is ignored", false, CSI + "5;10r", CSI + "12;3r",
         [] {
             // A pair with the top below the bottom is refused, not swapped or cut, and the
             // earlier region stays in force. The same holds for a region of one row, 7;7.
             EXPECT_EQ(frame().scrollTop, 4);
             EXPECT_EQ(frame().scrollBottom, 9);
         }},
        {"DECSTBM one-row region is ignored", false, CSI + "5;10r", CSI + "7;7r",
         [] { EXPECT_EQ(frame().scrollBottom, 9); }},
        {"DECSTBM bottom past the screen is the last row", false, "", CSI + "3;200r",
         [] {
             // A bottom past the screen is cut to the last row instead of being refused, so 3;200
             // gives 2 to 24.
             EXPECT_EQ(frame().scrollTop, 2);
             EXPECT_EQ(frame().scrollBottom, 24);
         }},
        {"DECSTBM homes to the region top in origin mode", false, CSI + "?6h", CSI + "5;10r",
         [] { EXPECT_EQ(cursor(), P(4, 0)); }},
    });
}

// Many modes show up as bits in g_host.terminalModes. Where a mode also acts on the screen or the
// console, the check looks at that effect as well as at the bit.
TEST_F(Vt220Test, Modes) {
    run({
        {"SM/RM 2 4 12 20", false, "", CSI + "2;4;12;20h",
         [] {
             // One sequence may carry several modes, and each sets its own bit of the low four.
             // After modes 2 and 12 are reset, 0xA is left, which is the bits of modes 4 and 20.
             EXPECT_EQ(g_host.terminalModes & 0xF, 0xFu);
             feed(CSI + "2;12l");
             EXPECT_EQ(g_host.terminalModes & 0xF, 0xAu);
         }},
        {"DECCKM", false, "", CSI + "?1h", [] { EXPECT_TRUE(g_host.terminalModes & MODE_CURSOR_APP); }},
        {"DECANM l selects VT52 mode, ESC < leaves it", false, "", CSI + "?2l",
         [] {
             // The second feed enters with VT52 mode on, so the check also shows that the parser
             // in that mode recognises ESC < as the way back.
             EXPECT_TRUE(g_host.terminalModes & MODE_VT52);
             feed(ESC + "<");
             EXPECT_FALSE(g_host.terminalModes & MODE_VT52);
         }},
        {"DECCOLM clears, homes and resets the margins", true, CSI + "5;10r" + CSI + "9;9H", CSI + "?3h",
         [] {
             // The region, the cursor and the letters are set beforehand so that each reset can be
             // seen. The text of a row follows the current width, hence 132 blanks here and 80
             // after the switch back.
             EXPECT_EQ(frame().lastColumn, 131);
             EXPECT_TRUE(g_host.terminalModes & MODE_132_COLUMNS);
             EXPECT_EQ(cursor(), P(0, 0));
             EXPECT_EQ(row_text(0), blanks(132));
             EXPECT_EQ(row_text(24), blanks(132));
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_EQ(frame().scrollBottom, 24);
             feed(CSI + "200C");
             EXPECT_EQ(cursor(), P(0, 131));  // the screen has all 132 columns
             feed(CSI + "?3l");
             EXPECT_EQ(frame().lastColumn, 79);
             EXPECT_EQ(row_text(0), blanks(80));
         }},
        {"DECOM homes; reset restores the whole screen", false, CSI + "5;10r" + CSI + "9;9H", CSI + "?6h",
         [] {
             EXPECT_EQ(cursor(), P(0, 0));
             EXPECT_TRUE(g_host.terminalModes & MODE_ORIGIN);
             feed(CSI + "?6l");
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_EQ(frame().scrollBottom, 24);
         }},
        {"DECAWM l stops wrapping", false, "", CSI + "?7l" + std::string(100, 'x'),
         [] {
             // With wrapping off, the 20 characters beyond the margin overwrite one another in
             // column 79 and row 1 stays blank.
             EXPECT_EQ(g_host.autoWrap, 0);
             EXPECT_EQ(cursor(), P(0, 79));
             EXPECT_EQ(row_text(1), blanks(80));
             feed(CSI + "?7h");
             EXPECT_EQ(g_host.autoWrap, 1);
         }},
        {"DECTCEM hides and shows the cursor", false, "", CSI + "?25l",
         [] {
             // The console shape carries the visibility: 0xFFFF while the cursor is hidden and 0
             // when it is shown. The mode bit must change together with it.
             EXPECT_EQ(g_memory_console.shape.attribute, 0xFFFF);
             EXPECT_FALSE(g_host.terminalModes & MODE_CURSOR_VISIBLE);
             feed(CSI + "?25h");
             EXPECT_EQ(g_memory_console.shape.attribute, 0);
         }},
        {"recorded-only modes 4 8 18 19", false, "", CSI + "?4;8;18;19h",
         [] {
             // The result is masked with the four bits, so other modes set at start do not disturb
             // the comparison.
             const uint32_t bits = MODE_SMOOTH_SCROLL | MODE_AUTO_REPEAT | MODE_PRINT_FORM_FEED | MODE_PRINT_EXTENT;
             EXPECT_EQ(g_host.terminalModes & bits, bits);
         }},
        {"keypad modes ESC = / ESC >", false, "", ESC + "=",
         [] {
             // The bit has the opposite sense to the first sequence: ESC = selects application
             // keys and clears MODE_KEYPAD_NUMERIC, and ESC > sets it.
             EXPECT_FALSE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
             feed(ESC + ">");
             EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
         }},
        {"ESC 7 / ESC 8 save and restore", false, CSI + "4;7H" + CSI + "1m" + ESC + ")0" + "\x0e" + CSI + "?1h",
         ESC + "7" + CSI + "20;20H" + CSI + "0m" + "\x0f" + CSI + "?1l" + ESC + "8",
         [] {
             // The prefix sets a position, bold, line drawing in G1 with SO, and application
             // cursor keys. The input saves all that, changes each of them and restores, so each
             // line here would show the changed value if that item were left out of the save. Bold
             // on the default 7 gives 0x0F, and gl 1 stands for G1.
             EXPECT_EQ(cursor(), P(3, 6));
             EXPECT_EQ(g_screen.attribute, 0x0F);
             EXPECT_EQ(frame().gl, 1);
             EXPECT_TRUE(g_host.terminalModes & MODE_CURSOR_APP);
         }},
        {"ESC 8 without a save changes nothing", false, CSI + "4;7H", ESC + "8",
         [] { EXPECT_EQ(cursor(), P(3, 6)); }},
        // Found by the libvterm comparison: SGR after ESC 8 adds to the
        // restored rendition.
        {"SGR after ESC 8 builds on the restored rendition", false, CSI + "1m" + ESC + "7" + CSI + "0m",
         ESC + "8" + CSI + "7m", [] { EXPECT_EQ(g_screen.attribute, 0x0978); }},  // bold reverse
        {"ESC 8 restores auto wrap", false, ESC + "7" + CSI + "?7l", ESC + "8" + CSI + "1;80Hxy",
         [] {
             // Wrapping was on at the save and turned off afterwards. After the restore x fills
             // column 79 and y wraps to the start of row 1, leaving the cursor at (1, 1).
             EXPECT_EQ(cursor(), P(1, 1));
             EXPECT_EQ(row_text(1).substr(0, 1), "y");
         }},
        {"ESC 8 restores no auto wrap", false, CSI + "?7l" + ESC + "7" + CSI + "?7h", ESC + "8" + CSI + "1;80Hxy",
         [] {
             // The mirror of the case before: wrapping was off at the save, so y overwrites x in
             // the last column although wrapping had been turned on since.
             EXPECT_EQ(cursor(), P(0, 79));
             EXPECT_EQ(row_text(0).substr(79), "y");
         }},
        {"ESC 8 to the last column drops a pending wrap", false,
         CSI + "1;80H" + ESC + "7" + CSI + "3;1H" + std::string(80, 'x'), ESC + "8" + "y",
         [] {
             // The 80 characters on row 2 leave a wrap pending, and the restored position is again
             // a last column. If the flag survived the restore, y would go to the next row. It
             // lands in column 79 of row 0 instead, and row 3 shows that the old wrap was not
             // carried out either.
             EXPECT_EQ(cursor(), P(0, 79));
             EXPECT_EQ(row_text(0).substr(79), "y");
             EXPECT_EQ(row_text(3), blanks(80));
         }},
        {"CSI ! other byte returns to ground", false, "", CSI + "!xy",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "y "); }},
    });
}

// These cases hold for both rows alike. Controls are tried in their C0, C1 and ESC forms, since
// each form takes its own way through the parser.
TEST_F(Vt220Test, ControlsOfBothRows) {
    // Literals are split after a hex escape when a hex digit follows, as in "\x9b" "5;9H", because
    // the compiler would otherwise read the digit as part of the escape. The case with NUL gives
    // its length, 6, since a plain literal would end at the first zero byte.
    run({
        {"CR LF", false, "ab", "\r\ncd", [] { EXPECT_EQ(cursor(), P(1, 2)); }},
        {"LF in new line mode returns", false, CSI + "20h" + "ab", "\n", [] { EXPECT_EQ(cursor(), P(1, 0)); }},
        {"VT and FF are LF", false, "ab", "\x0b\x0c", [] { EXPECT_EQ(cursor(), P(2, 2)); }},
        {"BS stops at column 0", false, "a", "\b\b\bx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"HT to the stops, then the last column", false, "", "\tA" + std::string(12, '\t') + "B",
         [] {
             // The first tab goes to column 8 and A moves the cursor to 9. Eight more tabs reach
             // 72, the ninth goes to 79, and the last three stay there, so B is in column 79.
             EXPECT_EQ(cell_char(0, 8), 'A');
             EXPECT_EQ(cell_char(0, 79), 'B');
         }},
        {"NUL ENQ XON XOFF CAN DEL are ignored", false, "", std::string("\0\x05\x11\x13\x18\x7f", 6) + "x",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"C1 IND NEL", false, CSI + "3;5H", "\x84" "\x85", [] { EXPECT_EQ(cursor(), P(4, 0)); }},
        {"C1 RI", false, CSI + "5;5H", "\x8d", [] { EXPECT_EQ(cursor(), P(3, 4)); }},
        {"C1 CSI", false, "", "\x9b" "5;9H", [] { EXPECT_EQ(cursor(), P(4, 8)); }},
        {"ESC D E M", false, CSI + "5;5H", ESC + "D" + ESC + "E" + ESC + "M", [] { EXPECT_EQ(cursor(), P(5, 0)); }},
        {"ESC M above the region moves up, never scrolls", true, CSI + "5;10r" + CSI + "3;1H", ESC + "M",
         [] {
             // The cursor moves from row 2 to row 1. Only the region top itself triggers a reverse
             // scroll, so the region's first row keeps its letters.
             EXPECT_EQ(cursor(), P(1, 0));
             EXPECT_EQ(row_text(4), letters(4, 80));
         }},
        {"CUF CUB 0 move one", false, CSI + "1;5H", CSI + "0C" + CSI + "0D" + CSI + "0D", [] { EXPECT_EQ(cursor(), P(0, 3)); }},
        {"ED 1 and EL 2", true, CSI + "3;5H", CSI + "1J" + CSI + "2K",
         [] {
             // ED 1 clears rows 0 and 1 and row 2 up to the cursor, and EL 2 then clears the rest
             // of row 2.
             EXPECT_EQ(row_text(1), blanks(80));
             EXPECT_EQ(row_text(2), blanks(80));
             EXPECT_EQ(row_text(3), letters(3, 80));
             EXPECT_EQ(cursor(), P(2, 4));  // ED does not home on these rows
         }},
        {"ECH without parameters does nothing", true, CSI + "1;3H", CSI + "X",
         [] { EXPECT_EQ(row_text(0), letters(0, 80)); }},
        {"CSI > c is read to its final", false, "", CSI + ">0cx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"DECSCL 61", false, "", CSI + "61\"p", [] { EXPECT_TRUE(g_host.terminalModes & MODE_VT100); }},
        {"DECSCL waits for its final", false, "", CSI + "61\"zzp" + "x",
         [] {
             // The two z bytes after the quote are swallowed and do not end the sequence; p ends
             // it, and x is the first byte shown as text.
             EXPECT_EQ(row_text(0).substr(0, 2), "x ");
             EXPECT_TRUE(g_host.terminalModes & MODE_VT100);
         }},
        {"a control inside a sequence ends it", false, "", CSI + "1\x01" "2Hx",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "2Hx"); }},
        {"SGR bold", false, "", CSI + "1mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_compose(REND_BOLD) & 0xFF); }},
        {"SGR 0 resets", false, CSI + "1;4;7m", CSI + "0mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF); }},
    });
    // Clears the colour bit before the case is fed, so that SGR is composed for a monochrome
    // display. The lambda captures nothing, which lets it convert to the plain function pointer
    // that run takes.
    auto mono = [] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; };
    // On a monochrome display bold is the intensity bit added to 7, giving 0x0F. Underline is
    // foreground 1 and blink is the top bit, so 4;5 gives 0x81.
    run({
        {"SGR 0;1 on a monochrome display", false, "", CSI + "0;1mx", [] { EXPECT_EQ(cell_attr(0, 0), 0x0F); }},
        {"SGR 4;5 on a monochrome display", false, "", CSI + "4;5mx", [] { EXPECT_EQ(cell_attr(0, 0), 0x81); }},
    }, kBoth, mono);
}

// Where the rows differ by their Parts (the rows of their tables).
TEST_F(Vt220Test, RowsDifferByTheirParts) {
    // The VT220 side. Several of these cases have a partner in the VT100 table below with the same
    // or nearly the same bytes and another result, so a change to the shared parser should be
    // checked against both. After ESC P, for example, this row swallows text up to ESC \, while
    // the other drops a single byte.
    run({
        {"insert mode (SM 4) inserts before each character", false, "abcd" + CSI + "1;2H", CSI + "4hXY" + CSI + "4lZ",
         [] {
             // X and Y are inserted at column 1 and give "aXYbcd". With the mode off again, Z
             // overwrites the b.
             EXPECT_EQ(row_text(0).substr(0, 6), "aXYZcd");
             EXPECT_EQ(g_host.terminalModes & MODE_INSERT, 0u);
         }},
        {"DECSCNM swaps the attribute", false, CSI + "44;33m", CSI + "?5h",
         [] {
             // Blue background with yellow foreground is 0x16 in the screen's attribute order, and
             // swapping the halves gives 0x61. The reset does not swap back to 0x16 but returns to
             // the default attribute.
             EXPECT_EQ(g_screen.attribute & 0xFF, 0x61);
             feed(CSI + "?5l");
             EXPECT_EQ(g_screen.attribute, attribute_default());
         }},
        {"ESC c resets region, sets and modes", false, "ab" + CSI + "5;10r" + ESC + ")0" + "\x0e" + CSI + "?25l",
         ESC + "c",
         [] {
             // The prefix moves each of these away from its start value: a region, line drawing in
             // G1, SO, and a hidden cursor.
             EXPECT_EQ(frame().scrollBottom, 24);
             EXPECT_EQ(frame().g[1], charset_ascii);
             EXPECT_EQ(frame().gl, 0);
             EXPECT_TRUE(g_host.terminalModes & MODE_CURSOR_VISIBLE);
             EXPECT_EQ(row_text(0).substr(0, 2), "ab");  // the screen stays
         }},
        {"CSI ! p soft reset", false, CSI + "5;10r" + ESC + "=", CSI + "!p",
         [] {
             // On this row the soft reset also gives back the whole screen as region.
             EXPECT_EQ(frame().scrollTop, 0);
             EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
         }},
        {"CSI ? digits J is selective erase: no effect", true, CSI + "3;5H", CSI + "?1J",
         [] { EXPECT_EQ(row_text(2), letters(2, 80)); }},
        {"ESC ( K designates German", false, "", ESC + "(K[", [] { EXPECT_EQ(cell_char(0, 0), 0x8E); }},
        {"SO selects G1, ASCII at start", false, "", "\x0eq\x0fq", [] { EXPECT_EQ(row_text(0).substr(0, 2), "qq"); }},
        {"ESC P opens a device control string", false, "", ESC + "Pqabc" + ESC + "\\x",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"colours", false, "", CSI + "31;44mx", [] { EXPECT_EQ(cell_attr(0, 0), 0x14); }},
    }, kVt220);
    // The VT100 side. G1 starts with line drawing here, so q after SO is shown as 0xC4, the
    // horizontal line, where the VT220 row still shows a q.
    run({
        {"SO and SI switch GL to G1 (line drawing) and back", false, "", "\x0eq\x0fq",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xc4q"); }},
        {"ESC P drops the next byte", false, "", ESC + "Pqabc", [] { EXPECT_EQ(row_text(0).substr(0, 4), "abc "); }},
        {"C1 DCS drops the next byte", false, "", "\x90qabc", [] { EXPECT_EQ(row_text(0).substr(0, 4), "abc "); }},
        {"ESC ( K designates nothing", false, ESC + "(0", ESC + "(Kq", [] { EXPECT_EQ(cell_char(0, 0), 0xC4); }},
        {"ESC c: G0 ASCII, G1 graphics, GL G0; the region stays", false,
         CSI + "5;10r" + ESC + "(0" + ESC + ")B\x0e", ESC + "cq\x0eq",
         [] {
             // The prefix swaps the sets and selects G1, so the first q is plain only if ESC c has
             // put ASCII back in G0 and GL back to G0. The second q follows SO and shows that G1
             // has line drawing again. The region top stays at 4, unlike on the VT220 row.
             EXPECT_EQ(row_text(0).substr(0, 2), "q\xc4");
             EXPECT_EQ(frame().scrollTop, 4);
         }},
        {"CSI ! p: modes and sets only", false, CSI + "5;10r" + ESC + "=", CSI + "!p",
         [] {
             // The keypad mode is reset but the region is kept, where the VT220 row would go back
             // to the whole screen.
             EXPECT_EQ(frame().scrollTop, 4);
             EXPECT_TRUE(g_host.terminalModes & MODE_KEYPAD_NUMERIC);
         }},
        {"insert mode is recorded, text overwrites", true, CSI + "1;1H", CSI + "4hx",
         [] {
             // The bit is set as on the VT220 row, but x replaces the first letter and the other
             // 79 do not shift.
             EXPECT_TRUE(g_host.terminalModes & MODE_INSERT);
             EXPECT_EQ(row_text(0), "x" + letters(0, 79));
         }},
        {"CSI ? 1 J erases with its parameter", true, CSI + "3;5H", CSI + "?1J",
         [] {
             // The question mark is ignored here and the sequence acts as ED 1: row 1 above the
             // cursor is blank and row 3 below it stays. On the VT220 row the same bytes change
             // nothing.
             EXPECT_EQ(row_text(1), blanks(80));
             EXPECT_EQ(row_text(3), letters(3, 80));
         }},
        {"CSI 5 i is ignored", false, "", CSI + "5ix", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"colours change nothing", false, "", CSI + "31;44mx", [] { EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF); }},
        {"DECSCNM", false, CSI + "7m", CSI + "?5h",
         [] {
             // Reverse from SGR 7 is active when the mode is set. Resetting the mode gives the
             // default attribute and not the reverse one that was there before.
             EXPECT_TRUE(g_host.terminalModes & MODE_REVERSE_SCREEN);
             feed(CSI + "?5l");
             EXPECT_EQ(g_screen.attribute, attribute_default());
         }},
    }, kVt100);
}

// Three places where the two rows' parsers once differed unbidden, decided
// once for both: a sequence with a leader cut short by ESC leaves no mark;
// CSI ? x shows the CSI as 0x9B where GR has no glyph for it; DECSCNM
// reset returns the monochrome SGR result to the default attribute.
TEST_F(Vt220Test, DecidedDifferences) {
    run({
        {"ESC inside CSI > leaves no ^[", false, "", CSI + ">1" + ESC + "[2Cx",
         [] {
             // The new sequence after ESC is carried out in full: two columns to the right, then x
             // in column 2. Without a leader, as in the third case, ^[ takes the first two cells
             // and x lands in column 4.
             EXPECT_EQ(row_text(0).substr(0, 3), "  x");
             EXPECT_EQ(cursor(), P(0, 3));
         }},
        {"ESC inside CSI ? 1 leaves no ^[", false, "", CSI + "?1" + ESC + "[2Cx",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "  x"); }},
        {"ESC inside a plain CSI shows ^[", false, "", CSI + "1" + ESC + "[2Cx",
         [] { EXPECT_EQ(row_text(0).substr(0, 5), "^[  x"); }},
        {"CSI ? x shows CSI as 0x9B", false, "", CSI + "?x",
         [] {
             // The CSI itself takes the first cell as 0x9B, then the leader and the byte that did
             // not fit follow as text.
             EXPECT_EQ(cell_char(0, 0), 0x9B);
             EXPECT_EQ(row_text(0).substr(1, 3), "?x ");
         }},
    });
    run({
        {"DECSCNM reset, monochrome", false, CSI + "1m", CSI + "?5h" + CSI + "?5l" + "x",
         [] {
             // Bold is set before the two mode changes. Both the stored monochrome attribute and
             // the x written afterwards must be back at the default, so the bold does not return.
             EXPECT_EQ(frame().monoAttribute, attribute_default());
             EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF);
         }},
    }, kBoth, [] { g_host.terminalModes &= ~MODE_COLOR_DISPLAY; });
}


TEST_F(Vt220Test, Replies) {
    // Every reply case is checked in the same way, so a row holds the expected bytes in place of a
    // check function. An empty expected string means that nothing may be sent.
    struct Reply {
        const char* name;
        int rows;
        std::string prefix, input, expected;
    };
    // Device attributes by row: the VT220 form starts with 62, its conformance level, and the
    // VT100 form is the short ?1;2.
    const std::string da = "\033[?62;2;6;8;9c", da100 = "\033[?1;2c";
    // With 8-bit controls the reply starts with the single byte 0x9B in place of ESC [. The VT100
    // row has no such replies, so ESC SP G and DECSCL 62;0 leave it at the 7-bit form.
    const std::vector<Reply> cases = {
        {"DA", kVt220, "", CSI + "c", da},
        {"DA 0", kVt220, "", CSI + "0c", da},
        {"DECID", kVt220, "", ESC + "Z", da},
        {"DA 1 is not answered", kVt220, "", CSI + "1c", ""},
        {"DA (VT100)", kVt100, "", CSI + "c", da100},
        {"DA with parameters (VT100)", kVt100, "", CSI + "1c", da100},
        {"DECID (VT100)", kVt100, "", ESC + "Z", da100},
        {"secondary DA is read and ignored", kBoth, "", CSI + ">0c", ""},
        {"DSR status", kBoth, "", CSI + "5n", "\033[0n"},
        {"CPR 5;9", kBoth, CSI + "5;9H", CSI + "6n", "\033[5;9R"},
        {"CPR 24;80", kBoth, CSI + "24;80H", CSI + "6n", "\033[24;80R"},
        {"printer status", kBoth, "", CSI + "?15n", "\033[?10n"},
        {"UDK status", kBoth, "", CSI + "?25n", "\033[?20n"},
        {"keyboard language", kBoth, "", CSI + "?26n", "\033[?27;1n"},
        {"8-bit replies after ESC SP G", kVt220, ESC + " G", CSI + "5n" + CSI + "c", "\x9b" "0n\x9b?62;2;6;8;9c"},
        {"8-bit controls never answer (VT100)", kVt100, ESC + " G", CSI + "5n", "\033[0n"},
        {"ESC SP F returns to 7-bit", kVt220, ESC + " G" + ESC + " F", CSI + "5n", "\033[0n"},
        {"DECSCL 62;0 selects 8-bit controls", kVt220, CSI + "62;0\"p", CSI + "5n", "\x9b" "0n"},
        {"DECSCL 62;0 is no VT100 level", kVt100, CSI + "62;0\"p", CSI + "5n", "\033[0n"},
        {"DECSCL 62;1 selects 7-bit controls", kVt220, CSI + "62;0\"p" + CSI + "62;1\"p", CSI + "5n", "\033[0n"},
        {"DECSCL 61 selects 7-bit controls", kVt220, ESC + " G" + CSI + "61\"p", CSI + "5n", "\033[0n"},
        {"C1 CSI request", kBoth, "", "\x9b" "5n", "\033[0n"},
    };
    for (const int row : {EMU_VT220, EMU_VT100}) {
        for (const Reply& c : cases) {
            if (!(c.rows & (row == EMU_VT100 ? kVt100 : kVt220))) continue;
            SCOPED_TRACE(std::string(c.name) + (row == EMU_VT100 ? " (vt100)" : " (vt220)"));
            // No setup is given, so the screen starts without letters and row 0 can be checked for
            // stray output below.
            feed_all_splits(c.prefix, c.input, row);
            // The input has been fed in several splits by now, yet the text must equal a single
            // reply. A reply sent twice, or answered once per fragment, would fail here.
            EXPECT_EQ(g_sent_protocol, c.expected);
            EXPECT_EQ(g_sent, "");  // never echoed as user data
            // A request must be consumed whole; a byte that leaked out of the parser as text would
            // show in the first row.
            EXPECT_EQ(row_text(0), blanks(80));
        }
    }
}

// Checks the VT100 row's own state, g_vt100, straight after installation. These tests use TEST and
// install the row themselves, since they need a certain row or screen size.
TEST(Vt100Row, InitialisationState) {
    vt220_fixture_install(EMU_VT100);
    // Compares the whole mode word, so an extra bit fails too. MODE_CURSOR_VISIBLE is not among
    // the starting bits here, although the VT220 row starts with it.
    EXPECT_EQ(g_host.terminalModes, uint32_t{MODE_COLOR_DISPLAY} | MODE_VT100 | MODE_KEYPAD_NUMERIC);
    EXPECT_EQ(g_vt100.lastColumn, 79);
    EXPECT_EQ(g_vt100.scrollBottom, 24);
    EXPECT_TRUE(g_vt100.tabStops[8] && g_vt100.tabStops[72]);
    // No stop exists at 78 or 79, so a tab from beyond 72 reaches the last column through the
    // margin rule and not through a stop.
    EXPECT_FALSE(g_vt100.tabStops[0] || g_vt100.tabStops[78] || g_vt100.tabStops[79]);
}

TEST(Vt100Row, BritishKeyboardShowsThePound) {
    vt220_fixture_install(EMU_VT100);
    // The keyboard type is read when the emulator initialises, so it must be set before the
    // restart that follows.
    g_host.keyboardType = 2;
    // The flag only asks for a restart; the next feed carries it out before its bytes are shown.
    g_host.emulatorRestart = 1;
    feed("#");
    EXPECT_EQ(cell_char(0, 0), 0x9C);
    // ESC c puts ASCII in G0, so the next # is shown as itself. It does not move the cursor, which
    // is why the second character is in column 1.
    feed(ESC + "c#");
    EXPECT_EQ(cell_char(0, 1), '#');
    // The keyboard type is global and would reach the tests that follow, so it is put back.
    g_host.keyboardType = 1;
}

// The arguments are rows and columns: a screen of 24 by 132. The report must give column 132 in
// full and not stop at 80.
TEST(Vt100Row, CursorReportOn132Columns) {
    vt220_fixture_install(EMU_VT100, 24, 132);
    feed(CSI + "24;132H" + CSI + "6n");
    EXPECT_EQ(g_sent_protocol, "\033[24;132R");
    // Replies are appended to this string, so it is emptied before the second request to compare
    // that reply alone.
    g_sent_protocol.clear();
    feed(CSI + "5;9H" + CSI + "6n");
    EXPECT_EQ(g_sent_protocol, "\033[5;9R");
}

// One continuous stream, so each level starts from the one before it. The order matters: 61 sets
// the VT100 level, and the two 62 forms must then switch to 8-bit and back to 7-bit controls.
TEST_F(Vt220Test, Decscl) {
    feed(CSI + "61\"p");
    EXPECT_TRUE(g_host.terminalModes & MODE_VT100);
    feed(CSI + "62;2\"p");
    EXPECT_TRUE(g_host.terminalModes & MODE_VT200_8BIT);
    EXPECT_TRUE(g_host.terminalModes & MODE_C1_8BIT);
    feed(CSI + "62;1\"p");
    EXPECT_TRUE(g_host.terminalModes & MODE_VT200_7BIT);
    // The C1 bit has to go with the level; left set, replies would keep their 8-bit form.
    EXPECT_FALSE(g_host.terminalModes & MODE_C1_8BIT);
    // Other bytes after the intermediate are ignored until the final.
    feed(CSI + "62;0\"xyz" + "p" + "A");
    // The second parameter 0 selects 8-bit controls just as 2 does, and xyz does not spoil the
    // parameters already read.
    EXPECT_TRUE(g_host.terminalModes & MODE_C1_8BIT);
    EXPECT_EQ(row_text(0).substr(0, 2), "A ");
    feed(CSI + "1\"q" + "B");  // DECSCA is accepted and ignored
    EXPECT_EQ(row_text(0).substr(0, 2), "AB");
}

// Malformed and overlong input: nothing is written past a buffer, and
// every sequence still ends at its final byte.
TEST_F(Vt220Test, MalformedSequences) {
    // Most cases end with a visible x or A. Its column shows where the parser went back to plain
    // text: in column 0 the broken sequence was swallowed whole, further right some of it was
    // shown. The overlong ones use 300 digits, 40 separators or 50 intermediates, and x still has
    // to come out first.
    run({
        {"SUB shows the error character", false, "", "a\x1a" "b",
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "a\xa8" "b"); }},
        {"ESC ESC shows ^", false, "", ESC + ESC + "x", [] { EXPECT_EQ(row_text(0).substr(0, 2), "^x"); }},
        {"ESC inside CSI shows ^[ and starts over", false, "", CSI + "5" + ESC + "[2Cx",
         [] { EXPECT_EQ(row_text(0).substr(0, 5), "^[  x"); }},
        {"CAN cancels a CSI", false, "", CSI + "5\x18" "A", [] { EXPECT_EQ(row_text(0).substr(0, 2), "A "); }},
        {"SUB inside a CSI", false, "", CSI + "5\x1a" "A", [] { EXPECT_EQ(row_text(0).substr(0, 2), "\xa8" "A"); }},
        {"C0 inside a CSI ends it unexecuted", false, CSI + "1;5H", CSI + "2\bA",
         [] {
             // The cursor starts in column 4. The backspace ends the sequence but does not move,
             // so A is in column 4; had it been carried out, A would be in column 3.
             EXPECT_EQ(row_text(0).substr(4, 2), "A ");
             EXPECT_EQ(cursor(), P(0, 5));
         }},
        {"CSI CSI shows the C1 character", false, "", CSI + "\x9b" "A",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "\x9b" "A"); }},
        {"CSI ? x shows three characters", false, "", CSI + "?x",
         [] {
             // The unfinished sequence is shown as three cells, the introducer and the two bytes
             // after it, so the cursor ends in column 3.
             EXPECT_EQ(row_text(0).substr(1, 2), "?x");
             EXPECT_EQ(cursor(), P(0, 3));
         }},
        {"CSI ? K / J erase", true, CSI + "3;5H", CSI + "?K",
         [] { EXPECT_EQ(row_text(2), letters(2, 4) + blanks(76)); }},
        {"unknown escape is dropped", false, "", ESC + "#9x", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"an intermediate changes the final's meaning", false, CSI + "5;5H" + ESC + "7" + CSI + "1;1H", ESC + "%8",
         [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"unknown CSI final is dropped", false, "", CSI + "1;2;3zx", [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"overlong parameter text", false, "", CSI + std::string(300, '1') + "mx",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"more than 16 parameters", false, "", CSI + std::string(40, ';') + "1;4;5;7mx",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"overlong intermediates", false, "", ESC + std::string(50, '!') + "0x",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"overlong DEC private", false, "", CSI + "?" + std::string(100, '1') + "hx",
         [] { EXPECT_EQ(row_text(0).substr(0, 2), "x "); }},
        {"DEL and NUL are ignored", false, "", std::string("a\x7f\0b", 4),
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "ab "); }},
        {"other C0 is shown as its glyph", false, "", "\x01\x1f",
         [] {
             // Controls without a function here are shown as the character cell of the same
             // number, one cell each.
             EXPECT_EQ(cell_char(0, 0), 0x01);
             EXPECT_EQ(cell_char(0, 1), 0x1F);
         }},
    });
    EXPECT_EQ(g_sent_protocol, "");
}

// The last-column flag: a full last column waits for the next character,
// and any cursor movement drops the wait.
TEST_F(Vt220Test, LastColumnFlag) {
    run({
        {"CUP to another row's last column", false, CSI + "24;80f*" + CSI + "1;80f*", CSI + "2;2H+",
         [] {
             // Both stars leave a wrap pending, and the movement after each must drop it. If the
             // second wrap survived, the plus sign would start a new row instead of landing at (1,
             // 1).
             EXPECT_EQ(cell_char(0, 79), '*');
             EXPECT_EQ(cell_char(23, 79), '*');
             EXPECT_EQ(cell_char(1, 1), '+');
             EXPECT_EQ(cell_char(1, 0), ' ');
         }},
        {"CR LF then CUP to the last column", false, CSI + "5;80Hi\r\n", CSI + "4;80HiJ",
         [] {
             // The second i ends row 3 and leaves the wrap pending, so J opens row 4. The i at the
             // end of that row, written by the prefix, must not be overwritten or moved.
             EXPECT_EQ(cell_char(3, 79), 'i');
             EXPECT_EQ(cell_char(4, 0), 'J');
             EXPECT_EQ(cell_char(4, 79), 'i');
         }},
        {"LF at the bottom after a full row", false, CSI + "25;1H" + std::string(80, 'x'), "\ny",
         [] {
             // The line feed scrolls the full row up to 23 and drops the wrap, but keeps the
             // column. So y is written in column 79 of the new blank row; a wrap kept alive would
             // have scrolled a second time.
             EXPECT_EQ(row_text(23), std::string(80, 'x'));
             EXPECT_EQ(row_text(24), std::string(79, ' ') + "y");
         }},
        {"a full row then more text wraps once", false, "", std::string(80, 'a') + "b",
         [] {
             EXPECT_EQ(row_text(0), std::string(80, 'a'));
             EXPECT_EQ(row_text(1).substr(0, 2), "b ");
         }},
        {"DECAWM applies to text after it only", false, "", CSI + "?7h" + std::string(160, '*') + CSI + "?7l" +
                                                              CSI + "3;1H" + std::string(160, '*') + CSI + "?7h" + CSI + "5;1H",
         [] {
             // The first 160 stars fill rows 0 and 1. With wrapping off, the second 160 stay in
             // row 2, the last 80 of them in its final cell.
             for (int r = 0; r < 3; ++r) EXPECT_EQ(row_text(r), std::string(80, '*')) << r;
             // Turning wrapping on again must not release a wrap for stars written while it was
             // off, so row 3 stays blank.
             EXPECT_EQ(row_text(3), std::string(80, ' '));
         }},
    });
}

// Zeros in front of a number carry no value and must not use up the room for the text of a
// sequence: 00000000004;0000000010 is row 4, column 10. Zeros after a digit do count. If they were
// dropped from 10;100, x would be at the corner and not at row 9, column 79.
TEST_F(Vt220Test, LeadingZerosFitTheSequenceText) {
    run({
        {"CUP with ten leading zeros", false, "", CSI + "00000000004;0000000010Hx",
         [] { EXPECT_EQ(cell_char(3, 9), 'x'); }},
        {"a lone zero still counts as 1", false, CSI + "5;5H", CSI + "0000;0000Hx",
         [] { EXPECT_EQ(cell_char(0, 0), 'x'); }},
        {"zeros inside a number are kept", false, "", CSI + "10;100Hx",
         [] { EXPECT_EQ(cell_char(9, 79), 'x'); }},
        {"DEC private with leading zeros", false, "", CSI + "?000000000000025l",
         [] { EXPECT_FALSE(g_host.terminalModes & MODE_CURSOR_VISIBLE); }},
    });
}

// Reads the trace as text through a memory stream, with one line expected for each of the three
// faulty sequences.
TEST_F(Vt220Test, TraceNamesUnknownSequences) {
    for (const int row : {EMU_VT220, EMU_VT100}) {
        SCOPED_TRACE(row);
        vt220_fixture_install(row);
        char* text = nullptr;
        size_t size = 0;
        // open_memstream sets text and size when the stream is flushed or closed, so neither may
        // be read before fclose.
        FILE* f = open_memstream(&text, &size);
        g_host.debugFile = f;
        g_host.traceOn = 1;
        feed(ESC + "#9" + CSI + "1;2z" + CSI + "1\x01");
        g_host.traceOn = 0;
        // The emulator must let go of the stream before it is closed, or the next feed would write
        // to a closed file.
        g_host.debugFile = nullptr;
        std::fclose(f);
        EXPECT_EQ(std::string(text, size),
                  "# Unknown escape sequence: ESC #9\n# Unknown escape sequence: CSI 1;2z\n"
                  "# Invalid escape sequence: CSI 1 ??\n");
        // The buffer of a memory stream belongs to the caller and is not released by fclose.
        std::free(text);
    }
}

// The log takes the characters shown and the line ends, but no sequences and no shift controls.
TEST_F(Vt220Test, LogFileGetsShownCharacters) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    g_host.logFile = f;
    g_host.logOn = 1;
    // SGR 1 and SO stand around the c and change how text is drawn, yet neither may reach the log.
    // The literal is split before d because d is a hex digit.
    feed("ab\r\n" + CSI + "1mc\x0e" "d");
    g_host.logOn = 0;
    // Detached before closing, for the same reason as the trace file above.
    g_host.logFile = nullptr;
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "ab\r\ncd");
    std::free(text);
}

TEST_F(Vt220Test, InitialisationState) {
    // Tab stops every 8 columns, as on the terminal; the region is the
    // whole screen.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(g_vt220.tabStops[c], c > 0 && c % 8 == 0) << c;
    // The comparison covers the whole word, so a mode left on from elsewhere would fail here as
    // well as a missing one.
    EXPECT_EQ(g_host.terminalModes,
              uint32_t{MODE_COLOR_DISPLAY} | MODE_VT200_7BIT | MODE_CURSOR_VISIBLE | MODE_KEYPAD_NUMERIC);
    EXPECT_EQ(frame().lastRow, 24);
    EXPECT_FALSE(g_screen.wrapAtMargin);
    // A new initialisation keeps only the colour bit and clears the screen.
    feed(CSI + "?1h" + CSI + "4h" + "text");
    g_host.emulatorRestart = 1;
    // An empty feed is enough to carry out the requested restart, and it adds no bytes that could
    // change the state being checked.
    feed("");
    EXPECT_EQ(g_host.terminalModes,
              uint32_t{MODE_COLOR_DISPLAY} | MODE_VT200_7BIT | MODE_CURSOR_VISIBLE | MODE_KEYPAD_NUMERIC);
    EXPECT_EQ(row_text(0), blanks(80));
}

// The stops follow the true width: 128 is a multiple of 8 and has one, 130 is not and has none.
// The move of 200 columns stops at 131, so the wider screen is also used by cursor movement.
TEST(Vt220Screen, OneHundredThirtyTwoColumns) {
    vt220_fixture_install(EMU_VT220, 25, 132);
    EXPECT_EQ(frame().lastColumn, 131);
    EXPECT_TRUE(g_vt220.tabStops[128]);
    EXPECT_FALSE(g_vt220.tabStops[130]);
    feed(CSI + "200C");
    EXPECT_EQ(cursor(), P(0, 131));
}

// Parameters keep their value up to 65535 and are clamped beyond: 1049 is
// no alias of 25 (CSI ? 1049 l must not hide the cursor), 260 none of 4.
// Modes these terminals do not have are ignored, set or reset, on every VT
// row. 131097 and 131076 are 25 and 4 both modulo 256 and modulo 65536.
TEST(VtParameters, ModesTheseTerminalsLackChangeNothing) {
    // The numbers are chosen for their remainders: 1049 is 4 * 256 + 25, 65561 is 65536 + 25, 260
    // is 256 + 4 and 1044 is 1024 + 20. A parser that kept only the low bits would hide the cursor
    // or switch insert or new-line mode.
    const char* const modes[] = {"?1049", "?1047", "?1048", "?2004", "?1000", "?1006", "?131097",
                                 "?65561", "260", "1044", "131076"};
    for (const int row : {EMU_VT220, EMU_ANSI, EMU_VT100}) {
        for (const char* m : modes) {
            // Both finals are needed, since an alias of a mode that is on at start, such as 25,
            // shows only on reset, and an alias of one that is off, such as 4, only on set.
            for (const char* final : {"h", "l"}) {
                SCOPED_TRACE(std::string(m) + final + " row " + std::to_string(row));
                vt220_fixture_install(row);
                feed("ab");
                // The reference is the state after the same text without the sequence. It is
                // copied here, before feed_all_splits feeds the text again and changes the
                // globals.
                const EmulatorSnapshot before = snapshot();
                const uint16_t shape = g_memory_console.shape.attribute;
                const EmulatorSnapshot after = feed_all_splits("ab", CSI + m + final, row);
                // The state after the text and the unknown mode must equal the state after the
                // text alone, for the cursor shape too, which is compared separately below.
                EXPECT_TRUE(after == before);
                EXPECT_EQ(after.modes, before.modes);
                EXPECT_EQ(g_memory_console.shape.attribute, shape);
                feed("c");
                EXPECT_EQ(row_text(0).substr(0, 4), "abc ");  // no insert mode
            }
        }
    }
}

TEST(VtParameters, ValuesAreSixteenBitAndClamped) {
    // The expected cursor is a pair of row and column from 0, as cursor() returns it.
    struct Case {
        const char* name;
        std::string input;
        std::pair<int, int> cursor;
    };
    // Each number would land elsewhere if it lost its high bits: 300 would become 44 and column
    // 43, 65580 would also become 44, 256 would become 0 and move one column, and 65537 would move
    // one row. Clamped values run into the screen edge instead.
    const Case cases[] = {
        {"CUP 300;300 stops at the corner", CSI + "300;300H", {24, 79}},
        {"CUP 1;65535", CSI + "1;65535H", {0, 79}},
        {"CUP 1;65580 is clamped, not wrapped", CSI + "1;65580H", {0, 79}},
        {"CUP with a 30-digit column", CSI + "2;" + std::string(30, '9') + "H", {1, 79}},
        {"CUF 256 is no CUF 0", CSI + "1;1H" + CSI + "256C", {0, 79}},
        {"CUD 65537 stops at the bottom", CSI + "65537B", {24, 0}},
    };
    for (const int row : {EMU_VT220, EMU_ANSI, EMU_VT100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(row));
            feed_all_splits("", c.input, row);
            EXPECT_EQ(cursor(), c.cursor);
        }
        SCOPED_TRACE(row);
        // SGR 287 is not SGR 31.
        feed_all_splits("", CSI + "287mx", row);
        // The remainder of 287 modulo 256 is 31, a red foreground, so an alias would change the
        // attribute of x on a row with colours.
        EXPECT_EQ(cell_attr(0, 0), attribute_default() & 0xFF);
    }
}

// libvterm's "Backspace cancels phantom" and "HT bounded by righthand edge":
// BS after a character in the last column leaves the column before it,
// and HT from column 78 goes to the last column, since the power-up stops
// are every 8 columns only; a stop set at 79 is still honoured. (The ansi
// row wraps at the margin at once: it has no pending wrap to cancel.)
TEST(VtTabs, TabAfterBackspaceFromThePendingWrap) {
    // Clears the starting stops and sets the same ones by hand, so that the margin rule is tested
    // with explicit stops too.
    std::string every8 = CSI + "3g";
    // The loop counts columns from 1: 9, 17 and so on to 73 are the stops 8, 16 to 72 counted from
    // 0.
    for (int c = 9; c <= 73; c += 8) every8 += CSI + "1;" + std::to_string(c) + "H" + ESC + "H";
    // The last part matters most: X fills the last column of the fourth row and leaves a wrap
    // pending, and the backspace then has to drop it and move to column 78. The parts before it
    // put tabs and backspaces at the left edge into the same stream.
    const std::string stream = "ABC\b\t\r\n" + CSI + "4;2H\b\b" + CSI + "4;80HX\b";
    for (const int row : {EMU_VT220, EMU_VT100}) {
        SCOPED_TRACE(row);
        feed_all_splits("", stream, row);
        EXPECT_EQ(cursor(), P(3, 78));
        // The position alone would not show a wrap still waiting, so the flag is checked as well.
        EXPECT_FALSE(g_screen.pendingWrap);
        // The whole stream is now the prefix, and only the move to column 77 and the tab are
        // split.
        feed_all_splits(stream, CSI + "1;78H\t", row);
        EXPECT_EQ(cursor(), P(0, 79));
        feed_all_splits(every8 + stream, CSI + "1;78H\tx", row);
        EXPECT_EQ(cell_char(0, 79), 'x');
        EXPECT_EQ(cursor(), P(0, 79));
        EXPECT_EQ(row_text(1), blanks(80));  // x did not wrap
        // Sets a stop at index 78, one before the last column. The tab from 77 must now halt
        // there, which shows that the jump to 79 above comes from the lack of stops and not from a
        // fixed rule near the margin.
        const std::string stop79 = CSI + "1;79H" + ESC + "H";
        feed_all_splits(stop79 + stream, CSI + "1;78H\t", row);
        EXPECT_EQ(cursor(), P(0, 78));
    }
}

}  // namespace
