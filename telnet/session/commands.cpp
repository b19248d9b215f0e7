// The command loop, word splitting and table lookup.
#include "telnet/session/commands.h"

#include "telnet/emulation/screen.h"
#include "telnet/session/cmd_handlers.h"
#include "telnet/session/connection.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_session.h"

#include <cctype>
#include <cstring>

namespace {

// Longest stored word; the arrays have one more byte for the ending zero.
constexpr int kWordMax = 131;
// Runs parallel to TelnetSession::words, with the same indices and cut-off, but keeps the letter
// case.
char g_raw_words[5][kWordMax + 1];

}  // namespace

// An exact match returns at once, even after several prefix matches. The comparison is
// case-sensitive and relies on split_line having lowered the word. An empty word is a prefix of
// every name, so it gives -2 in a table with several named rows.
int lookup(const char* word, const CommandRow* table, int rows) {
    int found = -1;
    int matches = 0;
    size_t n = std::strlen(word);
    for (int i = 0; i < rows; ++i) {
        if ((table[i].flags & CMD_HELP_ONLY) || !table[i].name) continue;
        if (std::strcmp(table[i].name, word) == 0) return i;
        if (std::strncmp(table[i].name, word, n) == 0) {
            ++matches;
            found = i;
        }
    }
    if (matches > 1) return -2;
    return matches == 1 ? found : -1;
}

void more_prompt() {
    session_puts("-- More --");
    con_refresh();
    KeyEvent key{};
    kbd_read_key(&key, 0);
    // Returns to the start of the line and blanks the prompt, so the next listing line overwrites
    // it.
    session_puts("\r          \r");
    con_refresh();
}

void Pager::line() {
    // With 25 rows, 23 calls raise count from 1 to 24 and the 24th prompts first. The reset to 1
    // and the increment below count the line about to be printed, so later pages also have 23
    // lines.
    if (count >= g_session.screenRows - 1) {
        more_prompt();
        count = 1;
    }
    ++count;
}

void split_line(const char* line) {
    TelnetSession& s = g_session;
    s.wordCount = 0;
    std::memset(s.words, 0, sizeof s.words);
    std::memset(g_raw_words, 0, sizeof g_raw_words);
    int len = 0;
    bool open = false;
    // Splitting stops after five words; the rest of the line is dropped.
    for (const char* p = line; *p && s.wordCount < 5; ++p) {
        // isspace and tolower are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        auto c = static_cast<unsigned char>(*p);
        if (std::isspace(c)) {
            ++s.wordCount;  // every separator ends a word, empty or not
            len = 0;
            open = false;
            continue;
        }
        open = true;
        // Characters past the limit are dropped, and the cleared array keeps its ending zero.
        if (len < kWordMax) {
            s.words[s.wordCount][len] = static_cast<char>(std::tolower(c));
            g_raw_words[s.wordCount][len] = static_cast<char>(c);
            ++len;
        }
    }
    if (open && s.wordCount < 5) ++s.wordCount;  // a line without its '\n'
}

const char* raw_word(int i) { return i >= 0 && i < 5 ? g_raw_words[i] : ""; }

int command_run_line(const char* line) {
    TelnetSession& s = g_session;
    split_line(line);
    int row = lookup(s.words[0], command_table, kCommandRows);
    if (row == -1) {
        session_puts("?Invalid Command\n");
        return CMD_STAY;
    }
    if (row == -2) {
        session_puts("?Ambiguous Command\n");
        return CMD_STAY;
    }
    // Set before the call so that the handler can tell which row it was started from.
    s.currentCommand = row;
    return command_table[row].handler();
}

int command_loop(int hostGiven) {
    TelnetSession& s = g_session;
    if (hostGiven) return telnet_open();
    session_clear_screen();
    int result = CMD_STAY;
    for (;;) {
        uint16_t row = 0, col = 0;
        con_get_cursor(&row, &col);
        if (col != 0) session_puts("\n");
        session_puts(s.prompt);
        con_refresh();
        char line[kCommandLineMax + 2] = "";
        read_command_line(line);
        // An empty line returns to a live session; without a connection there is nothing to return
        // to, so the prompt comes again.
        if (line[0] == '\n' || line[0] == 0) {
            if (s.toggleFlags & TOGGLE_CONNECTED) break;
            continue;
        }
        result = command_run_line(line);
        if (result == CMD_STAY) continue;
        // CMD_LEAVE ends the loop but is reported to the caller as 0, like the empty line above.
        if (result == CMD_LEAVE) result = CMD_STAY;
        break;
    }
    if (result == CMD_STAY && (s.toggleFlags & TOGGLE_CONNECTED)) screen_set_attribute(s.savedAttribute);
    return result;
}
