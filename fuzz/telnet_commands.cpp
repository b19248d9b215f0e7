// Fuzz target: command-mode lines through the interpreter (word splitting,
// table and sub-table lookup, set, toggle, display, environ, send,
// emulate, status, help) on the in-memory console. Input: lines separated
// by '\n'. Lines that would open, close or quit the connection or start a
// subshell are skipped: those leave the process or reach the network.
#include "platform/console_memory.h"
#include "telnet/session/cmd_handlers.h"
#include "telnet/session/cmd_open_words.h"
#include "telnet/session/commands.h"
#include "telnet/session/emulator_link.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/environ.h"
#include "telnet/session/telnet_session.h"
#include "testing/fake_send.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The input has run out inside a command that asks (a "-- More --", a box,
// a file name): the command ends there, as the input does.
struct EndOfInput {};
[[noreturn]] void end_of_input() { throw EndOfInput{}; }

// open's words are read as open reads them (no connect): the host and the
// port must be words of the line.
void open_words_only() {
    const TelnetSession& s = g_session;
    OpenWords w;
    if (open_words(s.words, s.wordCount, &w) < 0) return;
    for (const char* word : {w.host, w.port}) {
        if (!word) continue;
        bool found = false;
        for (int i = 1; i < s.wordCount; ++i) found = found || word == s.words[i];
        if (!found || !word[0]) std::abort();
    }
    if (w.port) (void)open_port_word(w.port);
}

bool leaves_the_process(const char* line) {
    split_line(line);
    const int row = lookup(g_session.words[0], command_table, kCommandRows);
    if (row < 0) return false;
    const auto handler = command_table[row].handler;
    if (handler == cmd_open) open_words_only();
    return handler == cmd_open || handler == cmd_close || handler == cmd_quit || handler == cmd_shell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        ::setenv("ETC", "/nonexistent-ntkit-fuzz", 1);
        return true;
    }();
    (void)once;
    emulator_host_install(&session_emulator_host);
    memory_console_install(25, 80);
    g_memory_console.endOfInput = end_of_input;
    TelnetSession& s = g_session;
    s.screenRows = 25;
    s.screenColumns = 80;
    s.toggleFlags = 0;
    s.debugFileName[0] = 0;  // toggle debug/log only warn: no file is written
    s.logFileName[0] = 0;
    s.socket = -1;
    g_sent.clear();
    g_sent_protocol.clear();
    // Answers for everything that asks on the way: "y" for "-- More --" and
    // the yes/no boxes, empty lines for "_File: " (so toggle log and debug
    // never name a file to write).
    memory_console_push_text(std::string(256, 'y'));
    {
        std::lock_guard hold(g_memory_console.lock);
        g_memory_console.lines.assign(64, std::string());
    }

    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        // The line editor hands over at most kCommandLineMax characters and a '\n'.
        std::string line(p, static_cast<size_t>(stop - p) > kCommandLineMax ? kCommandLineMax : static_cast<size_t>(stop - p));
        if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
        line += '\n';
        p = nl ? nl + 1 : end;
        if (leaves_the_process(line.c_str())) continue;
        try {
            command_run_line(line.c_str());
        } catch (const EndOfInput&) {
            break;
        }
        if (s.wordCount > 5) std::abort();
        if (g_memory_console.cursorRow >= g_memory_console.rows || g_memory_console.cursorCol >= g_memory_console.columns)
            std::abort();
    }
    env_clear();
    return 0;
}
