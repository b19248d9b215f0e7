// The NVT row: what received bytes do to the screen, and what keys send.
#include "telnet/emulation/nvt.h"

#include "telnet/emulation/handlers.h"
#include "telnet/emulation/tests/screen_fixture.h"

#include <gtest/gtest.h>

namespace {

CursorPos where() {
    CursorPos p{};
    screen_get_cursor(&p);
    return p;
}

// Rows and columns here count from 0, while the sequences in input count from 1. The text is
// matched as a prefix, so what stands to its right on the row is not compared.
struct Screenful {
    const char* name;
    std::string input;
    int row;            // a row to read back
    std::string text;   // its start
    int cursorRow, cursorCol;
};

class NvtOutput : public ::testing::TestWithParam<Screenful> {
protected:
    void SetUp() override {
        screen_fixture_install();
        g_host.emulatorIndex = EMU_NVT;
        // The parser state is a global and outlives a test, so a case that ended inside an escape
        // sequence would otherwise swallow the start of the next one.
        g_nvt.state = NVT_GROUND;
    }
};

TEST_P(NvtOutput, Screen) {
    const Screenful& c = GetParam();
    // The length goes in separately because an input may hold a NUL, as nul_takes_a_cell does; a C
    // string would end there.
    nvt_output(reinterpret_cast<const uint8_t*>(c.input.data()), static_cast<int>(c.input.size()));
    EXPECT_EQ(memory_console_row_text(c.row).substr(0, c.text.size()), c.text);
    CursorPos p = where();
    EXPECT_EQ(p.row, c.cursorRow);
    EXPECT_EQ(p.column, c.cursorCol);
}

// In cursor_moves, 5;5H is (4,4) and 2A gives (2,4), where a is written; 3B from (2,5) puts b at
// (5,5); 2D from (5,6) puts c at (5,4); 4C from (5,5) puts d at column 9 and leaves the cursor at
// 10. A character written in column 79 leaves the cursor at 79, not 80. The second ESC and the a
// after it are separate literals because a is a hex digit and would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Bytes, NvtOutput,
    ::testing::Values(
        Screenful{"cr_lf", "ab\r\ncd", 1, "cd", 1, 2},
        Screenful{"lf_keeps_column", "ab\ncd", 1, "  cd", 1, 4},
        Screenful{"tab_to_next_stop", "a\tb\tc", 0, "a       b       c", 0, 17},
        Screenful{"tab_at_end_stops_at_last_column", std::string(76, 'x') + "\t\tZ", 0, std::string(76, 'x') + "  ", 0, 79},
        Screenful{"backspace_not_past_zero", "\b\bab\bc", 0, "ac", 0, 2},
        Screenful{"cup_two_params", "\x1b[10;20HX", 9, std::string(19, ' ') + "X", 9, 20},
        Screenful{"cup_one_param", "abc\x1b[3HY", 2, "Y", 2, 1},
        Screenful{"cup_none_homes", "abc\r\nd\x1b[HZ", 0, "Zbc", 0, 1},
        Screenful{"cup_f_column_limited", "\x1b[2;200fW", 1, std::string(79, ' ') + "W", 1, 79},
        Screenful{"cursor_moves", "\x1b[5;5H\x1b[2A" "a\x1b[3B" "b\x1b[2D" "c\x1b[4C" "d", 2, "    a", 5, 10},
        Screenful{"moves_stop_at_edges", "\x1b[99A\x1b[99D" "a\x1b[99B\x1b[99C" "b", 24, std::string(79, ' ') + "b", 24, 79},
        Screenful{"unknown_sequence_ends_at_final", "\x1b[0mHello", 0, "Hello", 0, 5},
        Screenful{"esc_other_shows_caret", "\x1bx", 0, "^x", 0, 2},
        Screenful{"esc_esc_shows_caret", "\x1b\x1b" "a", 0, "^a", 0, 2},
        Screenful{"nul_takes_a_cell", std::string("a\0b", 3), 0, "a", 0, 3},
        // Bytes past the 20-byte buffer are dropped: ";2" is lost, the rows clamp.
        Screenful{"overlong_sequence_dropped_safely", "\x1b[" + std::string(60, '1') + ";2Hq", 24, "q", 24, 1},
        Screenful{"lf_on_last_row_scrolls", "top\x1b[25H\nend", 24, "end", 24, 3},
        Screenful{"last_column_again_after_a_move", "\x1b[1;80HX\x1b[3;1H\x1b[1;80HY", 0, std::string(79, ' ') + "Y", 0, 79},
        Screenful{"tab_back_to_last_column", "\x1b[1;80HX\r\t\t\t\t\t\t\t\t\t\t\tZ", 0, std::string(79, ' ') + "Z", 0, 79}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NvtScroll, LineFeedOnLastRowScrollsWholeScreen) {
    screen_fixture_install();
    g_nvt.state = NVT_GROUND;
    std::string in = "top\x1b[25Hbottom\n";
    nvt_output(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()));
    // The word was written on row 24, the last, and its line feed moves it up to 23; "top" was on
    // row 0 and has left the screen.
    EXPECT_EQ(memory_console_row_text(23).substr(0, 6), "bottom");
    EXPECT_EQ(memory_console_row_text(0).substr(0, 3), "   ");
}

// An empty sent means that the key must send nothing at all.
struct KeyCase {
    const char* name;
    uint8_t character, scan;
    uint16_t shift;
    std::string sent;
};

class NvtKey : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        screen_fixture_install();
    }
};

// The key of case k, pressed: what it sent.
std::string press(const KeyCase& k) {
    // g_sent collects output across calls, so it is emptied first and the result belongs to this
    // key alone.
    g_sent.clear();
    KeyEvent e{};
    e.character = k.character;
    e.scan = k.scan;
    e.shiftState = k.shift;
    e.status = KEY_STATUS_FINAL;
    nvt_key(&e);
    return g_sent;
}

TEST_P(NvtKey, Sends) {
    const KeyCase& k = GetParam();
    EXPECT_EQ(press(k), k.sent);
}

// One character can send different bytes, depending on scan and shift: 0x14 with scan 0x10 goes
// out as 0xB6, but with scan 0x14 and shift 0x0004 it stays 0x14. Carriage return gives CR LF with
// either Enter scan code, 0x1C or 0xE0.
INSTANTIATE_TEST_SUITE_P(Keys, NvtKey,
                         ::testing::Values(KeyCase{"enter", '\r', 0x1C, 0, "\r\n"},
                                           KeyCase{"keypad_enter", '\r', 0xE0, 0, "\r\n"},
                                           KeyCase{"keypad_slash", '/', 0xE0, 0, "/"},
                                           KeyCase{"keypad_minus", '-', 0x4A, 0, " "},
                                           KeyCase{"f1", 0, 0x3B, 0, " "},
                                           KeyCase{"high_scan_nothing", 0, 0xB5, 0, ""},
                                           KeyCase{"grey_cursor_key", 0xE0, 0x48, 0, "\xe0"},
                                           KeyCase{"pilcrow", 0x14, 0x10, 0, "\xb6"},
                                           KeyCase{"ctrl_t", 0x14, 0x14, 0x0004, "\x14"},
                                           KeyCase{"letter", 'q', 0x10, 0, "q"}),
                         [](const auto& info) { return std::string(info.param.name); });

// In TRANSMIT-BINARY (RFC 856) Enter and keypad Enter go out as a bare CR.
TEST(NvtKeyBinary, EnterIsOneCr) {
    for (uint8_t scan : {uint8_t{0x1C}, uint8_t{0xE0}}) {
        SCOPED_TRACE(scan);
        screen_fixture_install();
        g_host.binaryOut = 1;
        EXPECT_EQ(press(KeyCase{"enter", '\r', scan, 0, ""}), "\r");
    }
}

// UTF-8 host mode: a character of the code page goes out as UTF-8 (the
// pictures 0x14 and 0x15 as the pilcrow and section sign); the grey keys
// keep their 0xE0 and a control stays a control.
TEST(NvtKeyUtf8, CodePageCharactersGoOutAsUtf8) {
    // 0xE0 appears twice: with scan 0x48 it belongs to a grey key and stays one byte, with scan 0
    // it is the typed alpha, U+03B1, which in UTF-8 is CE B1.
    const KeyCase cases[] = {
        {"e_acute", 0x82, 0, 0, "\xc3\xa9"},
        {"pilcrow", 0x14, 0x10, 0, "\xc2\xb6"},
        {"ctrl_t", 0x14, 0x14, 0x0004, "\x14"},
        {"grey_cursor_key", 0xE0, 0x48, 0, "\xe0"},
        {"typed_alpha", 0xE0, 0, 0, "\xce\xb1"},
        {"letter", 'q', 0x10, 0, "q"},
    };
    screen_fixture_install();
    g_host.utf8Host = 1;
    // EXPECT_EQ lets the loop go on after a mismatch, so the flag is still cleared below and does
    // not reach later tests.
    for (const KeyCase& k : cases) EXPECT_EQ(press(k), k.sent) << k.name;
    g_host.utf8Host = 0;
}

}  // namespace
