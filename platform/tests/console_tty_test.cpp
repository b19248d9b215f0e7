// Teletype writing (con_write_tty) on the in-memory console: what a
// listing with tabs leaves on the screen.
#include "platform/console.h"
#include "platform/console_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hashes(int n) { return std::string(static_cast<size_t>(n), '#'); }
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// HT moves to the next stop of eight with blanks over what was there; it
// never wraps (it stops at the last column), and the text goes on after it.
TEST(ConsoleTty, TabsGoToStopsOfEight) {
    const struct {
        const char* name;
        uint16_t column;   // where the cursor starts on row 3
        std::string text;
        std::string row;   // row 3 afterwards (it was all '#')
        uint16_t endColumn;
    } cases[] = {
        {"help_row", 0, "open      \tConnect to a site", "open" + blanks(12) + "Connect to a site" + hashes(47), 33},
        {"from_column_0", 0, "\tx", blanks(8) + "x" + hashes(71), 9},
        {"one_before_a_stop", 7, "\tx", hashes(7) + " x" + hashes(71), 9},
        {"on_a_stop", 8, "\tx", hashes(8) + blanks(8) + "x" + hashes(63), 17},
        {"two_tabs", 0, "a\t\tb", "a" + blanks(15) + "b" + hashes(63), 17},
        {"last_stop_is_the_margin", 75, "\t", hashes(75) + blanks(4) + "#", 79},
        {"at_the_margin_stays", 79, "\t", hashes(80), 79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory_console_install(25, 80);
        const uint8_t hash[2] = {'#', 7};
        con_fill_cells(hash, 80, 3, 0);
        con_set_cursor(3, c.column);
        ASSERT_EQ(con_write_tty(c.text.data(), static_cast<uint16_t>(c.text.size())), 0);
        EXPECT_EQ(memory_console_row_text(3), c.row);
        uint16_t r = 0, col = 0;
        con_get_cursor(&r, &col);
        EXPECT_EQ(r, 3);
        EXPECT_EQ(col, c.endColumn);
    }
}

}  // namespace
