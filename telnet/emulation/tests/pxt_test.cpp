// The PXT row: every control and sequence, fed whole, split at every byte
// and one byte at a time; the line drawing and its colours; the keys; and
// counts a host could use to keep the client busy.
#include "platform/console_memory.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/tests/screen_fixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string ESC = "\033";
const std::string CSI = "\033[";
using P = std::pair<int, int>;

// Rebuilds the whole setup, so that each case and each split in run() starts from the same state.
// The empty pxt_output call must stay last, so that the emulator initialises with the mode, size
// and attribute already in place.
void pxt_install(int rows = 25, int columns = 80) {
    screen_fixture_install(rows, columns);
    keymap_release();
    g_pxt = PxtState{};
    g_host.emulatorIndex = EMU_PXT;
    g_host.terminalModes = MODE_COLOR_DISPLAY;
    g_host.screenRows = rows;
    g_host.screenColumns = columns;
    g_screen.attribute = 7;
    pxt_output(nullptr, 0);  // the initialisation
}

void feed(const std::string& bytes) {
    pxt_output(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

P cursor() { return {g_memory_console.cursorRow, g_memory_console.cursorCol}; }
// A cell is two bytes, the character first and the attribute second. Row 2, column 3 of an
// 80-column screen is at (2 * 80 + 3) * 2 = 326.
uint8_t cell_char(int r, int c) { return g_memory_console.cells[(r * g_memory_console.columns + c) * 2]; }
uint8_t cell_attr(int r, int c) { return memory_console_attr(r, c); }
std::string row_text(int r) { return memory_console_row_text(r); }

// On 25 rows each row gets its own letter, a on row 0 to y on row 24, so one cell read after a
// scroll tells which row landed there. The cells go straight to the console, so the emulator's
// parser sees nothing of it.
void fill_letters() {
    for (int r = 0; r < g_memory_console.rows; ++r) {
        uint8_t cell[2] = {static_cast<uint8_t>('a' + r % 26), 7};
        con_fill_cells(cell, static_cast<uint16_t>(g_memory_console.columns), static_cast<uint16_t>(r), 0);
    }
}

// What a test can observe after feeding: characters and attributes, cursor, current attribute and
// bytes sent. Two runs are equal when all of these match; the defaulted comparison would take in a
// field added later as well.
struct Snapshot {
    std::vector<uint8_t> cells;
    P at;
    uint16_t attribute;
    std::string sent;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() { return {g_memory_console.cells, cursor(), g_screen.attribute, g_sent + g_sent_protocol}; }

// With letters set, the screen is filled before prefix is fed. The prefix sets the scene and is
// fed whole, while input is the part that run() splits. The check looks at the globals left by the
// last round.
struct Case {
    const char* name;
    bool letters;
    std::string prefix;
    std::string input;
    std::function<void()> check;
};

// Every split of the input leaves what feeding it whole leaves.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = [&] {
            pxt_install();
            if (c.letters) fill_letters();
            feed(c.prefix);
        };
        start();
        feed(c.input);
        const Snapshot whole = snapshot();
        // Cuts fall strictly inside the input, so both pieces hold at least one byte: the four
        // bytes ESC [ 5 H are cut at 1, 2 and 3. A sequence has to survive the boundary between
        // two pxt_output calls, since a network may deliver it in pieces. One-byte inputs skip
        // this loop.
        for (size_t cut = 1; cut < c.input.size(); ++cut) {
            start();
            feed(c.input.substr(0, cut));
            feed(c.input.substr(cut));
            // ASSERT_EQ returns from run(), so a failed split also ends the cases after it.
            ASSERT_EQ(snapshot(), whole) << "split at " << cut;
        }
        start();
        for (char b : c.input) feed(std::string(1, b));
        ASSERT_EQ(snapshot(), whole) << "one byte at a time";
        // The screen here is that of the byte-by-byte round, already shown equal to the whole
        // feed, so one check covers all the ways of feeding.
        c.check();
    }
}

class PxtTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        pxt_install();
    }
};

TEST_F(PxtTest, CursorSequencesPopTheirParametersLastFirst) {
    // For H the first value popped is the column and the second the row: 5;10H gives column 9 and
    // row 4, and 5H alone gives column 4 on row 0. With 22 parameters the expected (17,18) means
    // that 19 was the last one kept: 19 is the column, 18 the row, and 20 to 22 are dropped.
    run({
        {"H row;col", false, "", CSI + "5;10H", [] { EXPECT_EQ(cursor(), P(4, 9)); }},
        {"H one parameter is a column", false, "", CSI + "5H", [] { EXPECT_EQ(cursor(), P(0, 4)); }},
        {"H none homes", false, CSI + "9;9H", CSI + "H", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"H empty fields are 0", false, CSI + "9;9H", CSI + ";H", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"H limited to the screen", false, "", CSI + "99;200H", [] { EXPECT_EQ(cursor(), P(24, 79)); }},
        {"A stops at the first row", false, CSI + "2;5H", CSI + "2A", [] { EXPECT_EQ(cursor(), P(0, 4)); }},
        {"A 0 moves one", false, CSI + "5;5H", CSI + "0A", [] { EXPECT_EQ(cursor(), P(3, 4)); }},
        {"B stops at the region bottom", false, "", CSI + "40B", [] { EXPECT_EQ(cursor(), P(24, 0)); }},
        {"C stops at the last column", false, "", CSI + "100C", [] { EXPECT_EQ(cursor(), P(0, 79)); }},
        {"D stops at column 0", false, CSI + "1;5H", CSI + "9D", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"G column", false, "", CSI + "12G", [] { EXPECT_EQ(cursor(), P(0, 11)); }},
        {"G 0 stays 0", false, CSI + "1;9H", CSI + "0G", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"parameters past the stack are dropped", false, "",
         CSI + "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22H", [] { EXPECT_EQ(cursor(), P(17, 18)); }},
        {"an overflowing number saturates", false, "", CSI + "99999999999999999999C",
         [] { EXPECT_EQ(cursor(), P(0, 79)); }},
    });
}

TEST_F(PxtTest, ControlsAndErasing) {
    // The J and K cases read a cell on either side of the boundary to show where erasing starts:
    // from 3;5H column 4 is blank and column 3 still holds c. The ignored controls carry an
    // explicit length of 7 because the string begins with a NUL and would otherwise be empty.
    run({
        {"BS stops at 0", false, "ab", "\b\b\b", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"HT to the next stop", false, "", "\t", [] { EXPECT_EQ(cursor(), P(0, 8)); }},
        {"HT without a stop left goes to the last column", false, CSI + "1;79H", "\t",
         [] { EXPECT_EQ(cursor(), P(0, 79)); }},
        {"LF keeps the column", false, "abc", "\n", [] { EXPECT_EQ(cursor(), P(1, 3)); }},
        {"VT and FF index like LF", false, "", "\v\f", [] { EXPECT_EQ(cursor(), P(2, 0)); }},
        {"LF on the last row scrolls", true, CSI + "25;3H", "\n", [] {
             EXPECT_EQ(cursor(), P(24, 2));
             EXPECT_EQ(cell_char(0, 0), 'b');
             EXPECT_EQ(cell_char(24, 0), ' ');
         }},
        {"CR", false, "abc", "\r", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"SUB shows the error character", false, "", "\x1a", [] { EXPECT_EQ(cell_char(0, 0), 0xA8); }},
        {"ignored controls", false, "", std::string("\x00\x05\x0e\x0f\x11\x13\x18", 7),
         [] { EXPECT_EQ(cursor(), P(0, 0)); }},
        {"DEL deletes a character", true, "", "\x7f", [] {
             // The row held a in all 80 columns, so the shift to the left shows just at its end,
             // where a blank comes in.
             EXPECT_EQ(cell_char(0, 0), 'a');
             EXPECT_EQ(cell_char(0, 79), ' ');
         }},
        {"J erases to the end, whatever the parameter", true, CSI + "3;5H", CSI + "2J", [] {
             EXPECT_EQ(cell_char(2, 3), 'c');
             EXPECT_EQ(cell_char(2, 4), ' ');
             EXPECT_EQ(cell_char(0, 0), 'a');
             EXPECT_EQ(cell_char(24, 0), ' ');
         }},
        {"K erases to the line end", true, CSI + "3;5H", CSI + "1K", [] {
             EXPECT_EQ(cell_char(2, 3), 'c');
             EXPECT_EQ(cell_char(2, 4), ' ');
             EXPECT_EQ(cell_char(3, 0), 'd');
         }},
        {"P deletes one whatever the count", true, "", CSI + "5P", [] { EXPECT_EQ(cell_char(0, 79), ' '); }},
        {"X writes spaces and moves on", true, "", CSI + "3X", [] {
             EXPECT_EQ(cursor(), P(0, 3));
             EXPECT_EQ(row_text(0).substr(0, 4), "   a");
         }},
        {"h and l do nothing", false, "", CSI + "4h" + CSI + "7l", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
    });
}

TEST_F(PxtTest, LinesAndScrolling) {
    // S moves the cursor when there is room and scrolls when there is not: 3S from row 23 scrolls
    // three rows and leaves the cursor at 23. T has one more outcome: 2T from row 2, which would
    // reach row 0 exactly, scrolls down by two and keeps the cursor, while 9T stops at row 0.
    run({
        {"M on the bottom row deletes it only", true, CSI + "25;5H", CSI + "3M", [] {
             EXPECT_EQ(cell_char(24, 0), ' ');
             EXPECT_EQ(cell_char(23, 0), 'x');
             EXPECT_EQ(cursor(), P(24, 0));
         }},
        {"L on the bottom row blanks it", true, CSI + "25;5H", CSI + "3L", [] {
             EXPECT_EQ(cell_char(24, 0), ' ');
             EXPECT_EQ(cell_char(23, 0), 'x');
         }},
        {"L inserts blank lines, the rest moves down", true, CSI + "2;5H", CSI + "2L", [] {
             EXPECT_EQ(cell_char(1, 0), ' ');
             EXPECT_EQ(cell_char(2, 0), ' ');
             EXPECT_EQ(cell_char(3, 0), 'b');
             EXPECT_EQ(cursor(), P(1, 0));
         }},
        {"M deletes lines, the rest moves up", true, CSI + "2;5H", CSI + "2M", [] {
             // The letters b and c on rows 1 and 2 are gone, so d moves from row 3 to row 1, and
             // two blank rows come in at the bottom, 23 and 24.
             EXPECT_EQ(cell_char(1, 0), 'd');
             EXPECT_EQ(cell_char(23, 0), ' ');
         }},
        {"S moves down inside the region", false, CSI + "3;1H", CSI + "2S", [] { EXPECT_EQ(cursor(), P(4, 0)); }},
        {"S past the bottom scrolls, the cursor stays", true, CSI + "24;1H", CSI + "3S", [] {
             EXPECT_EQ(cursor(), P(23, 0));
             EXPECT_EQ(cell_char(0, 0), 'd');
         }},
        {"T moves up", false, CSI + "9;1H", CSI + "3T", [] { EXPECT_EQ(cursor(), P(5, 0)); }},
        {"T to the top scrolls down", true, CSI + "3;1H", CSI + "2T", [] {
             EXPECT_EQ(cursor(), P(2, 0));
             EXPECT_EQ(cell_char(2, 0), 'a');
             EXPECT_EQ(cell_char(0, 0), ' ');
         }},
        {"T past the top stops at the first row", false, CSI + "3;1H", CSI + "9T", [] { EXPECT_EQ(cursor(), P(0, 0)); }},
    });
}

TEST_F(PxtTest, RenditionAndColours) {
    // The console attribute byte a rendition word gives.
    auto console = [](uint16_t rendition) { return static_cast<uint8_t>(attribute_compose(rendition) & 0xFF); };
    const uint8_t normal = console(attribute_default());
    run({
        {"31 then 1: bold red", false, "", CSI + "31m" + CSI + "1mA", [=] {
             // 0xFFF8 clears the low three bits, the foreground colour, before 4 for red is put
             // in. In the console byte bold adds 8 to the 4, hence 0x0C below.
             EXPECT_EQ(cell_attr(0, 0), console(static_cast<uint16_t>((attribute_default() & 0xFFF8) | 4 | 0x2000 | 0x0100)));
             EXPECT_EQ(cell_attr(0, 0) & 0x0F, 0x0C);
         }},
        {"0 back to the default", false, CSI + "31;1m", CSI + "0mA", [=] { EXPECT_EQ(cell_attr(0, 0), normal); }},
        {"no parameter back to the default", false, CSI + "31;1m", CSI + "mA", [=] { EXPECT_EQ(cell_attr(0, 0), normal); }},
        {"44 blue background", false, "", CSI + "44mA", [] { EXPECT_EQ(cell_attr(0, 0) & 0x70, 0x10); }},
        {"yellow shows as brown", false, "", CSI + "33mA", [] { EXPECT_EQ(cell_attr(0, 0) & 0x07, 6); }},
        {"in the order sent", false, "", CSI + "1;0;32mA", [=] {
             // Taken left to right, the 0 cancels the 1 and 32 then sets green, so the 0x0100 of
             // the bold red case is absent. Popping the last first, as H does, would end in bold
             // instead.
             EXPECT_EQ(cell_attr(0, 0), console(static_cast<uint16_t>((attribute_default() & 0xFFF8) | 2 | 0x2000)));
         }},
    });
    // -nc: colours are not taken.
    pxt_install();
    // Tested outside run(), which offers no step between the install and the feed where this flag
    // could be set.
    g_host.noColor = 1;
    feed(CSI + "31mA");
    EXPECT_EQ(cell_attr(0, 0), normal);
}

TEST_F(PxtTest, LineDrawingInRed) {
    run({
        {"l q k in red", false, ESC + "(0", "lqkxjmwn", [] {
             // The letters w and n have no line glyph here and come out as dots.
             const std::vector<uint8_t> want{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0, '.', '.'};
             for (int c = 0; c < 8; ++c) EXPECT_EQ(cell_char(0, c), want[c]) << c;
             EXPECT_EQ(cell_attr(0, 0) & 0x0F, 4);
             EXPECT_EQ(g_screen.attribute & 0xFF, attribute_compose(attribute_default()) & 0xFF);   // put back
         }},
        {"bold after reverse, in the reversed rendition", false, ESC + "(0" + CSI + "7m", "l", [] {
             EXPECT_EQ(cell_char(0, 0), 0xDA);
             const uint16_t r = static_cast<uint16_t>((attribute_default() & 0xFFF8) | 0x0800 | 4 | 0x2000 | 0x0100);
             EXPECT_EQ(cell_attr(0, 0), attribute_compose(r) & 0xFF);
             EXPECT_EQ(cell_attr(0, 0) & 0x70, 0x40);   // red, swapped to the background
         }},
        {"line drawing inside a run of text", false, ESC + "(0", "ab lq zx", [] {
             // The letters a, b and z pass unchanged even with line drawing on, so plain and
             // mapped characters alternate within one run.
             const std::vector<uint8_t> want{'a', 'b', ' ', 0xDA, 0xC4, ' ', 'z', 0xB3};
             for (int c = 0; c < 8; ++c) EXPECT_EQ(cell_char(0, c), want[c]) << c;
         }},
        {"letters again after ESC ( B", false, ESC + "(0" + ESC + "(B", "lqk", [] { EXPECT_EQ(row_text(0).substr(0, 3), "lqk"); }},
        {"line drawing survives ESC c", false, ESC + "(0" + ESC + "c", "q", [] { EXPECT_EQ(cell_char(0, 0), 0xC4); }},
    });
}

TEST_F(PxtTest, UnknownBytesAreShown) {
    // A caret stands for the ESC. With an unknown final the parameter is not shown: ESC [ 9 9 z
    // leaves ^[z. With two ESCs one caret appears and x follows as text.
    run({
        {"unknown final", false, "", CSI + "99z", [] { EXPECT_EQ(row_text(0).substr(0, 3), "^[z"); }},
        {"unknown escape", false, "", ESC + "Q", [] { EXPECT_EQ(row_text(0).substr(0, 2), "^Q"); }},
        {"ESC ESC", false, "", ESC + ESC + "x", [] { EXPECT_EQ(row_text(0).substr(0, 2), "^x"); }},
        {"8-bit bytes as they are", false, "", "\x82\xc4", [] {
             EXPECT_EQ(cell_char(0, 0), 0x82);
             EXPECT_EQ(cell_char(0, 1), 0xC4);
         }},
    });
    EXPECT_TRUE(g_sent_protocol.empty());   // the row answers nothing
}

TEST_F(PxtTest, HugeCountsCostNoMoreThanAScreen) {
    // A host asking for two billion erased cells or scrolled lines: done at
    // once, and the screen is what the full count would leave.
    fill_letters();
    const auto t0 = std::chrono::steady_clock::now();
    feed(CSI + "5;7H" + CSI + "2147483647X");
    feed(CSI + "2147483647S" + CSI + "2147483647T" + CSI + "2147483647L" + CSI + "2147483647M");
    const auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(spent, std::chrono::seconds(5));   // a hang, not a speed goal
    for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), std::string(80, ' ')) << r;
    // 2147483647 spaces from row 4 column 6: the bottom row, column
    // (4 * 80 + 6 + 2147483647) mod 80 once the screen has scrolled.
    pxt_install();
    feed(CSI + "5;7H" + CSI + "2147483647X");
    EXPECT_EQ(cursor().first, 24);
    // The LL is needed because 326 + 2147483647 does not fit in an int. The sum 2147483973 leaves
    // 53 modulo 80, while a count simply cut to the 2000 cells of the screen would end in column
    // 6.
    EXPECT_EQ(cursor().second, static_cast<int>((4 * 80 + 6 + 2147483647LL) % 80));
}

// The extended flag helps to tell apart keys that share a scan code: 0x0F is Shift+Tab with it
// and, in the table below, plain Tab without it.
KeyEvent key(uint8_t character, uint8_t scan, bool extended = false, uint16_t shift = 0) {
    KeyEvent e{};
    e.character = character;
    e.scan = scan;
    e.status = static_cast<uint8_t>(KEY_STATUS_FINAL | (extended ? KEY_STATUS_EXTENDED : 0));
    e.shiftState = shift;
    return e;
}

struct KeyCase {
    const char* name;
    KeyEvent event;
    std::string sent;
};

std::string sent_by(const KeyEvent& e) {
    g_sent.clear();
    pxt_key(&e);
    return g_sent;
}

TEST_F(PxtTest, KeysSendTheirSequences) {
    // Function keys are numbered in three digits, in blocks of twelve: plain from 001, Shift up to
    // 024, Ctrl from 025, Alt up to 048, so Alt+F12 is 3 * 12 + 12 = 48. An extended key may carry
    // the character 0xE0 or 0, as Up and Left do. With scan 0 the shift word decides: 0x0400 sends
    // a sequence, 0x0004 nothing.
    const KeyCase cases[] = {
        {"F1", key(0, 0x3B, true), ESC + "[001q"},
        {"F10", key(0, 0x44, true), ESC + "[010q"},
        {"F11", key(0, 0x85, true), ESC + "[011q"},
        {"Shift+F12", key(0, 0x88, true), ESC + "[024q"},
        {"Ctrl+F1", key(0, 0x5E, true), ESC + "[025q"},
        {"Alt+F12", key(0, 0x8C, true), ESC + "[048q"},
        {"Up", key(0xE0, 0x48, true), ESC + "[A"},
        {"Left", key(0, 0x4B, true), ESC + "[D"},
        {"Home", key(0, 0x47, true), ESC + "[H"},
        {"End", key(0, 0x4F, true), ESC + "[146q"},
        {"Page Up", key(0, 0x49, true), ESC + "[150q"},
        {"Page Down", key(0, 0x51, true), ESC + "[154q"},
        {"Insert", key(0, 0x52, true), ESC + "[139q"},
        {"Delete", key(0, 0x53, true), ESC + "[P"},
        {"Ctrl+End", key(0, 0x75, true), ESC + "[142q"},
        {"Ctrl+Home", key(0, 0x77, true), ESC + "[144q"},
        {"Ctrl+Down", key(0, 0x91, true), ESC + "[151q"},
        {"Ctrl+Insert", key(0, 0x92, true), ESC + "[140q"},
        {"Ctrl+keypad slash", key(0, 0x95, true), ESC + "[155q"},
        {"Alt+End", key(0, 0x9F, true), ESC + "[148q"},
        {"Shift+Tab", key(0, 0x0F, true), ESC + "[Z"},
        {"keypad Enter", key(0xE0, 0xE0, true), "\r"},
        {"right Ctrl alone", key(0, 0x00, true, 0x0400), ESC + "[114q"},
        {"other shift reports", key(0, 0x00, true, 0x0004), ""},
        {"unknown extended key", key(0, 0x99, true), ""},
        {"Enter", key('\r', 0x1C), "\r"},
        {"8-bit character", key(0x82, 0x12), "\x82"},
        {"Tab", key('\t', 0x0F), "\t"},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(sent_by(c.event), c.sent) << c.name;
}

// UTF-8 host mode: a character of the code page goes out as UTF-8; keys
// and ASCII as before.
TEST_F(PxtTest, CodePageCharactersGoOutAsUtf8InUtf8HostMode) {
    // Up and the typed alpha share the character 0xE0; the scan code and extended flag keep Up a
    // key sequence, while the alpha is converted. 0xC4 becomes the three bytes of U+2500.
    const KeyCase cases[] = {
        {"e acute", key(0x82, 0x12), "\xc3\xa9"},
        {"box glyph", key(0xC4, 0), "\xe2\x94\x80"},
        {"a typed 0xE0 (alpha)", key(0xE0, 0), "\xce\xb1"},
        {"Up", key(0xE0, 0x48, true), ESC + "[A"},
        {"letter", key('q', 0x10), "q"},
    };
    g_host.utf8Host = 1;
    for (const KeyCase& c : cases) EXPECT_EQ(sent_by(c.event), c.sent) << c.name;
    // The flag is a global and outlives the test, so it is put back here.
    g_host.utf8Host = 0;
}

}  // namespace
