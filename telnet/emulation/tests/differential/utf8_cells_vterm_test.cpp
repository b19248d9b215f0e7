// Japanese and Chinese text in UTF-8 host mode, every row against libvterm's
// screen (UTF-8 on): after every receive block, each row as shown (wide
// characters once over their two cells, marks with their base) and the
// cursor must agree. The text is made by testing/gen_cjk_text.py from the
// Unicode data Debian ships; the VT rows also get cursor moves, erases and
// character inserts and deletes among it.
#include "platform/char_width.h"
#include "platform/console_memory.h"
#include "platform/glyphs.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/nvt.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"
#include "telnet/emulation/tests/utf8_rows_fixture.h"
#include "telnet/emulation/tests/vt220_fixture.h"
#include "telnet/emulation/utf8_host.h"
#include "telnet/emulation/vt100.h"
#include "telnet/emulation/vt220.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 25, kColumns = 80;
constexpr size_t kBlock = 2048;

std::string corpus(bool edit, int seed, size_t bytes) {
    const std::string cmd = std::string("python3 '") + NTKIT_SOURCE_DIR + "/testing/gen_cjk_text.py' " +
                            (edit ? "--edit " : "") + "--seed " + std::to_string(seed) + " " + std::to_string(bytes);
    std::string text;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    return pclose(p) == 0 ? text : std::string();
}

void fresh_emulator(int row) {
    vt220_fixture_install(row, kRows, kColumns);
    utf8_fresh_rows();
    g_memory_console.pointsShown = true;
    g_host.utf8Host = 1;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string vterm_row(VTermScreen* screen, int r) {
    std::string s;
    for (int c = 0; c < kColumns;) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        // A wide character cut by a write, an erase or a delete stays in
        // libvterm's cells as parts a terminal shows blank (xterm clears
        // both halves): a right half's marker, a wide character one cell
        // wide, a narrow one over two cells (its second cell).
        const uint32_t ch = cell.chars[0];
        const bool wide = ch != 0 && ch != 0xFFFFFFFFu && ntk::char_columns(ch) == 2;
        if (ch == 0 || ch == 0xFFFFFFFFu || (wide && cell.width == 1)) {
            s += ' ';
            ++c;
            continue;
        }
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k) {
            uint8_t u[4];
            s.append(reinterpret_cast<char*>(u), ntk::utf8_encode(cell.chars[k], u));
        }
        if (!wide && cell.width == 2) s += ' ';
        c += cell.width > 0 ? cell.width : 1;
    }
    return trimmed(s);
}

struct VtermFree {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};

// libvterm 0.1.4 decodes a character split over two writes as two
// replacements: blocks end before a lead byte (both sides get the same).
size_t block_end(const std::string& text, size_t at) {
    size_t end = std::min(at + kBlock, text.size());
    while (end < text.size() && end > at + 1 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

// The ansi and pxt rows go to the next line as soon as the last column is
// written (libvterm waits for the next character): libvterm is given CR LF
// after a character that ends there. col follows the text's columns.
std::string at_once_wraps(const std::string& block, int& col) {
    std::string out;
    Utf8Decoder d;
    for (size_t i = 0; i < block.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(block[i]);
        out += static_cast<char>(b);
        int w = 0;
        if (b == '\r') {
            col = 0;
        } else if (b >= 0x20 && b < 0x7F) {
            w = 1;
        } else if (b >= 0x80) {
            uint32_t u = 0;
            bool taken = true;
            if (utf8_host_feed(d, b, &u, &taken) == UTF8_CHAR) w = ntk::char_columns(u);
        }
        if (w == 0) continue;
        if (col + w > kColumns) col = 0;  // a wide character wraps before the last column
        col += w;
        if (col == kColumns) {
            out += "\r\n";
            col = 0;
        }
    }
    return out;
}

// The first difference after any block, or "".
std::string compare(int row, const std::string& text) {
    fresh_emulator(row);
    std::unique_ptr<VTerm, VtermFree> vt(vterm_new(kRows, kColumns));
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    VTermState* state = vterm_obtain_state(vt.get());
    const bool atOnce = row == EMU_ANSI || row == EMU_PXT;
    int col = 0;
    for (size_t at = 0, end = 0; at < text.size(); at = end) {
        end = block_end(text, at);
        const std::string block = text.substr(at, end - at);
        emulator_table[row].output(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()));
        const std::string theirs = atOnce ? at_once_wraps(block, col) : block;
        vterm_input_write(vt.get(), theirs.data(), theirs.size());
        vterm_screen_flush_damage(screen);
        for (int r = 0; r < kRows; ++r) {
            const std::string a = trimmed(memory_console_row_utf8(r)), b = vterm_row(screen, r);
            if (a != b)
                return "after byte " + std::to_string(end) + ", row " + std::to_string(r) + ":\n ours   [" + a +
                       "]\n vterm  [" + b + "]";
        }
        VTermPos pos{};
        vterm_state_get_cursorpos(state, &pos);
        if (pos.row != g_memory_console.cursorRow || pos.col != g_memory_console.cursorCol)
            return "after byte " + std::to_string(end) + ": cursor " + std::to_string(g_memory_console.cursorRow) +
                   "," + std::to_string(g_memory_console.cursorCol) + ", vterm " + std::to_string(pos.row) + "," +
                   std::to_string(pos.col);
    }
    return "";
}

TEST(Utf8CellsVterm, JapaneseAndChineseTextInEveryRow) {
    const std::string text = corpus(false, 7, 256 * 1024);
    ASSERT_GT(text.size(), 200000u) << "testing/gen_cjk_text.py needs python3 and unicode-data";
    for (const int row : {EMU_VT220, EMU_ANSI, EMU_VT100, EMU_PXT, EMU_NVT}) {
        SCOPED_TRACE(emulator_names[row]);
        EXPECT_EQ(compare(row, text), "");
    }
    g_host.utf8Host = 0;
}

TEST(Utf8CellsVterm, EditingAmongWideCharactersInTheVtRows) {
    for (const int seed : {1, 2, 3}) {
        const std::string text = corpus(true, seed, 128 * 1024);
        ASSERT_GT(text.size(), 100000u);
        // The ansi row's wraps at once are not followed through cursor
        // moves here: its text is compared above.
        for (const int row : {EMU_VT220, EMU_VT100}) {
            SCOPED_TRACE(std::string(emulator_names[row]) + " seed " + std::to_string(seed));
            EXPECT_EQ(compare(row, text), "");
        }
    }
    g_host.utf8Host = 0;
}

}  // namespace
