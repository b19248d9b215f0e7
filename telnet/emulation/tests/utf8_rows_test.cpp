// UTF-8 host mode in every row (vt220, ansi, vt100, pxt, nvt): host text
// decoded before the parser, shown as code page cells, no byte of a
// character taken as a control. Every case is fed whole, split at every
// byte and one byte at a time; with the mode off the bytes are the Parts'
// own.
#include "telnet/emulation/tests/utf8_rows_fixture.h"
#include "telnet/emulation/tests/vt220_fixture.h"

#include <cstdio>

namespace {

void fresh_rows() { utf8_fresh_rows(); }
void utf8_on() {
    fresh_rows();
    g_host.utf8Host = 1;
}
void utf8_off() {
    fresh_rows();
    g_host.utf8Host = 0;
}

std::string row_cells(int r, size_t n) {
    std::string s;
    for (size_t c = 0; c < n; ++c) s += static_cast<char>(cell_char(r, static_cast<int>(c)));
    return s;
}

struct RowsCase {
    const char* name;
    std::string input;
    std::string vt;   // cells of row 0 in the vt220, ansi and vt100 rows
    std::string nvt;  // in the NVT row
    std::string pxt;  // and in the PXT row
};

constexpr int kAllRows[] = {EMU_VT220, EMU_ANSI, EMU_VT100, EMU_PXT, EMU_NVT};

const char* row_name(int row) { return emulator_names[row]; }

void check(const RowsCase& c, int row, const std::string& expected, void (*setup)()) {
    SCOPED_TRACE(std::string(c.name) + " (" + row_name(row) + ")");
    feed_all_splits("", c.input, row, setup);
    EXPECT_EQ(row_cells(0, expected.size()), expected);
    EXPECT_EQ(cell_char(0, static_cast<int>(expected.size())), ' ');
    EXPECT_EQ(g_console_violations, "");
}

const std::string& expected_for(const RowsCase& c, int row) {
    return row == EMU_NVT ? c.nvt : row == EMU_PXT ? c.pxt : c.vt;
}

TEST(RowsUtf8, HostCharactersBecomeCodePageCells) {
    const RowsCase cases[] = {
        {"Latin-1 letter", "caf\xc3\xa9!", "caf\x82!", "caf\x82!", "caf\x82!"},
        {"box drawing", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90", "\xda\xc4\xbf", "\xda\xc4\xbf", "\xda\xc4\xbf"},
        {"not in the code page: one replacement cell", "\xe2\x82\xac" "x", "\xa8x", "\xa8x", "\xa8x"},
        {"wide character: one cell", "\xe4\xb8\xad" "x", "\xa8x", "\xa8x", "\xa8x"},
        {"four-byte character", "\xf0\x9f\x98\x80" "x", "\xa8x", "\xa8x", "\xa8x"},
        {"combining mark takes no cell", "e\xcc\x81x", "ex", "ex", "ex"},
        {"C1 as a character is no control", "\xc2\x9b" "2Cx", "2Cx", "2Cx", "2Cx"},
        {"lone CSI byte is no control", "\x9b" "2Cx", "\xa8" "2Cx", "\xa8" "2Cx", "\xa8" "2Cx"},
        {"lone IND and HTS bytes are no controls", "\x84\x88y", "\xa8\xa8y", "\xa8\xa8y", "\xa8\xa8y"},
        {"lone DCS byte swallows nothing", "\x90" "after", "\xa8" "after", "\xa8" "after", "\xa8" "after"},
        {"cut sequence: replacement, then the byte", "\xc3" "A", "\xa8" "A", "\xa8" "A", "\xa8" "A"},
        {"stray continuation bytes: one each", "\x80\x80" "b", "\xa8\xa8" "b", "\xa8\xa8" "b", "\xa8\xa8" "b"},
        {"overlong form refused", "\xc0\xaf" "c", "\xa8\xa8" "c", "\xa8\xa8" "c", "\xa8\xa8" "c"},
        {"surrogate refused", "\xed\xa0\x80" "d", "\xa8\xa8\xa8" "d", "\xa8\xa8\xa8" "d", "\xa8\xa8\xa8" "d"},
        {"past U+10FFFF refused", "\xf4\x90\x80\x80" "e", "\xa8\xa8\xa8\xa8" "e", "\xa8\xa8\xa8\xa8" "e",
         "\xa8\xa8\xa8\xa8" "e"},
        {"7-bit sequences unchanged", "\x1b[2C\xc3\xa9", "  \x82", "  \x82", "  \x82"},
        // A character meets a sequence as a byte of its row's Part would:
        // the VT rows consume it, the NVT and PXT rows show it.
        {"character after ESC", "\x1b\xc3\xa9" "z", "", "^\x82z", "^\x82z"},
        {"character inside a sequence", "\x1b[2\xc3\xa9" "CZ", "  Z", "CZ", "^[\x82" "CZ"},
        {"character after ESC (", "\x1b(\xc3\xa9" "x", "", "^(\x82x", "x"},
        {"line drawing keeps to ASCII", "\x1b(0q\x1b(B\xe2\x94\x80", "\xc4\xc4", "^(0q^(B\xc4", "\xc4\xc4"},
    };
    for (const RowsCase& c : cases)
        for (const int row : kAllRows) check(c, row, expected_for(c, row), utf8_on);
    g_host.utf8Host = 0;
}

TEST(RowsUtf8, ModeOffShowsTheBytesAsThePartsSay) {
    const RowsCase cases[] = {
        {"two bytes, two cells", "caf\xc3\xa9", "", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"8-bit CSI in the NVT row", "\x9b" "2Cx", "", "  x", "\x9b" "2Cx"},
    };
    for (const RowsCase& c : cases) {
        check(c, EMU_NVT, c.nvt, utf8_off);
        check(c, EMU_PXT, c.pxt, utf8_off);
    }
}

// U+2510 holds byte 0x90 and U+2584 0x84 (IND in the NVT row): the lines
// after them stay where they are.
TEST(RowsUtf8, ControlBytesInsideCharactersMoveNothing) {
    for (const int row : kAllRows) {
        SCOPED_TRACE(row);
        vt220_fixture_install(row);
        utf8_on();
        feed("\xe2\x94\x90\xe2\x96\x84\r\necho after\r\n");
        EXPECT_EQ(row_cells(0, 3), "\xbf\xdc ");
        EXPECT_EQ(row_text(1).substr(0, 10), "echo after");
    }
    g_host.utf8Host = 0;
}

// The log keeps the host's text as it came, whole characters and broken
// ones alike.
TEST(RowsUtf8, LogHoldsTheHostBytes) {
    const std::string text = "caf\xc3\xa9 \xe2\x82\xac\xc3" "A\r\n";
    for (const int row : kAllRows) {
        SCOPED_TRACE(row);
        vt220_fixture_install(row);
        utf8_on();
        FILE* log = std::tmpfile();
        ASSERT_NE(log, nullptr);
        g_host.logFile = log;
        g_host.logOn = 1;
        feed(text);
        g_host.logOn = 0;
        g_host.logFile = nullptr;
        std::rewind(log);
        std::string got(64, '\0');
        got.resize(std::fread(got.data(), 1, got.size(), log));
        std::fclose(log);
        EXPECT_EQ(got, text);
    }
    g_host.utf8Host = 0;
}

}  // namespace
