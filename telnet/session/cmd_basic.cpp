// status, help, send, emulate, set and the subshell.
#include "telnet/session/cmd_handlers.h"

#include "platform/console_terminal.h"
#include "platform/shell.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/send.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <pthread.h>
#include <signal.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ntkit_version.h"


// Carries out the general commands typed at the telnet prompt, working on the words already split
// into g_session. Each handler checks the word count first, then resolves an abbreviated argument
// to a table row, and acts on that row's index. Problems are reported by a printed line and
// CMD_STAY, which is also the usual result; only a send command that got as far as sending returns
// CMD_LEAVE. The message helpers and lookup_argument are shared with the other command handlers.
void msg_requires(const char* x) {
    session_printf("%s %s %s %s%s\n", x, "requires an argument", "('?", x, "' for list of arguments)");
}

void msg_invalid(const char* x) {
    session_printf("%s %s %s %s %s%s\n", "?Invalid", x, "command", "('?", x, "' for list of arguments)");
}

void msg_ambiguous(const char* x) {
    session_printf("%s %s %s %s %s %s\n", "?Ambiguous", x, "command", "('?", x, "' for list of arguments)");
}

// Reads words[1], so callers check the word count first. Both failures of lookup, -1 for no match
// and -2 for an ambiguous one, have been reported to the user when this returns -1; the caller
// just stops.
int lookup_argument(const CommandRow* table, int rows, const char* x) {
    int row = lookup(g_session.words[1], table, rows);
    if (row == -1) msg_invalid(x);
    if (row == -2) msg_ambiguous(x);
    return row < 0 ? -1 : row;
}

int cmd_status() {
    const TelnetSession& s = g_session;
    if (s.wordCount > 1) {
        session_puts("?Invalid status command ('? status' for help)\n");
        return CMD_STAY;
    }
    if (s.toggleFlags & TOGGLE_CONNECTED) session_printf("Connected to %s.\n", s.hostName);
    else session_puts("No connection.\n");
    // Until a host asks for the terminal type, the emulator in use (or the
    // one the next connection starts with) has no name offered yet.
    const bool row = s.emulatorIndex >= 0 && s.emulatorIndex < kEmulatorCount;
    session_printf("Emulator type: %s\n",
                   s.terminalTypeName[0] ? s.terminalTypeName : row ? emulator_names[s.emulatorIndex] : "vt220");
    session_printf("Escape character is '%s'.\n", printable_char(s.escapeChar));
    session_printf("Host text is %s.\n", s.utf8Host ? "UTF-8" : "in the code page");
    if (s.configFileName[0]) session_printf("Configuration file: %s\n", s.configFileName);
    if (s.logFileName[0]) session_printf("Log file: %s\n", s.logFileName);
    if (s.debugFileName[0]) session_printf("Debug file: %s\n", s.debugFileName);
    return CMD_STAY;
}

namespace {

// The pager is told of each row before it is printed. It belongs to the caller, so its count can
// span more than one list.
void list_rows(const CommandRow* table, int rows, Pager& pager) {
    for (int i = 0; i < rows; ++i) {
        pager.line();
        session_printf("%-*s\t%s\n", 10, table[i].name ? table[i].name : "", table[i].help);
    }
}

}  // namespace

int cmd_help() {
    const TelnetSession& s = g_session;
    Pager pager;
    if (s.wordCount < 2) {
        session_printf("\nTelnet - version %s on %s.\n", NTKIT_VERSION, NTKIT_SYSTEM);
        session_printf("%s\n\n", "Commands may be abbreviated.  Commands are:");
        list_rows(command_table, kCommandRows, pager);
        return CMD_STAY;
    }
    int row = lookup(s.words[1], command_table, kCommandRows);
    if (row < 0) {
        session_printf("%s '%s'\n", row == -1 ? "?Invalid Help command" : "?Ambiguous Help command", s.words[1]);
        return CMD_STAY;
    }
    const CommandRow& c = command_table[row];
    if (s.wordCount >= 3) {
        // A command without an argument table counts as no match. When the third word matches no
        // single row, the full argument list below is shown in place of an error.
        int sub = c.sub ? lookup(s.words[2], c.sub, c.subRows) : -1;
        if (sub >= 0) {
            session_printf("%s\n", c.sub[sub].help);
            return CMD_STAY;
        }
    } else {
        session_printf("%s\n", c.help);
    }
    if (c.sub) list_rows(c.sub, c.subRows, pager);
    return CMD_STAY;
}

int cmd_send() {
    const TelnetSession& s = g_session;
    if (!(s.toggleFlags & TOGGLE_CONNECTED)) {
        session_printf("%s\n", "?Need to be connected first.");
        return CMD_STAY;
    }
    if (s.wordCount != 2) {
        msg_requires("send");
        return CMD_STAY;
    }
    int row = lookup_argument(send_table, kSendRows, "send");
    if (row < 0) return CMD_STAY;
    // Indexed by the row found in send_table, so both must keep the same order: row 0 sends AO,
    // row 4 sends DM.
    static constexpr uint8_t kCommands[] = {TN_AO, TN_AYT, TN_BRK, TN_IP, TN_DM};
    const uint8_t b[2] = {TN_IAC, kCommands[row]};
    send_to_host(b, 2, SEND_PROTOCOL);
    bool flushes = kCommands[row] == TN_AO || kCommands[row] == TN_BRK || kCommands[row] == TN_IP;
    // After AO, BRK or IP, output already under way is of no more interest. The DO TIMING-MARK
    // goes out after the command, so the host's answer to it shows where in the stream the command
    // had been processed.
    if (flushes && s.autoFlush) {
        screen_flush();
        static constexpr uint8_t kTimingMark[3] = {TN_IAC, TN_DO, OPT_TIMING_MARK};
        send_to_host(kTimingMark, 3, SEND_PROTOCOL);
    }
    return CMD_LEAVE;
}

int cmd_emulate() {
    TelnetSession& s = g_session;
    if (s.toggleFlags & TOGGLE_CONNECTED) {
        session_printf("%s %s\n", "?Already connected to", s.hostName);
        return CMD_STAY;
    }
    if (s.wordCount != 2) {
        session_printf("%s ", "Specify an emulator type (vt220, vt100, ansi, pxt, nvt)");
        return CMD_STAY;
    }
    int row = emulator_lookup(s.words[1]);
    if (row < 0) {
        session_printf("Emulator %s not supported.\n", s.words[1]);
        return CMD_STAY;
    }
    // The row from emulator_lookup also indexes emulator_names, so the stored name is the full one
    // even if the user typed it differently.
    s.emulatorIndex = row;
    std::snprintf(s.terminalTypeName, sizeof s.terminalTypeName, "%s", emulator_names[row]);
    s.emulatorChosen = 1;
    s.emulatorRestart = 1;
    session_printf("Now emulating %s\n", s.terminalTypeName);
    return CMD_STAY;
}

int cmd_set() {
    TelnetSession& s = g_session;
    if (s.wordCount != 3) {
        msg_requires("set");
        return CMD_STAY;
    }
    int row = lookup_argument(set_table, kSetRows, "set");
    if (row < 0) return CMD_STAY;
    // Only the first byte of the word counts: "abc" sets the character to 'a', and "^C" sets it to
    // '^'.
    auto value = static_cast<uint8_t>(s.words[2][0]);
    const char* name = set_table[row].name;
    // Row 0 of set_table must stay the escape character. It is handled before the localchars test
    // because it can be set whether or not that toggle is on.
    if (row == 0) {
        s.escapeChar = value;
        session_printf("set escape character to '%s' \n", printable_char(value));
        return CMD_STAY;
    }
    if (!s.localChars) {
        session_printf("toggle localchars before setting %s character\n", name);
        return CMD_STAY;
    }
    // Chosen by name, so these rows may be reordered in set_table, but the last branch takes every
    // name not listed. A row added to the table without a branch here would overwrite killChar.
    uint8_t* target = std::strcmp(name, "flushoutput") == 0 ? &s.flushChar
                      : std::strcmp(name, "interrupt") == 0 ? &s.interruptChar
                      : std::strcmp(name, "quit") == 0      ? &s.quitChar
                      : std::strcmp(name, "erase") == 0     ? &s.eraseChar
                                                            : &s.killChar;
    *target = value;
    session_printf("set %s character to '%s' \n", name, printable_char(value));
    return CMD_STAY;
}

int cmd_shell() {
    static constexpr char kNotice[] = "\nType EXIT to return Telnet command shell.\n";
    if (g_console == &terminal_console_ops) {
        // The shell gets the terminal as it was at start: the notice goes
        // there, where the shell will run.
        console_terminal_suspend();
        std::fputs(kNotice, stdout);
        // Flushed before the shell starts; text still in the stdio buffer could otherwise appear
        // after the shell's own output.
        std::fflush(stdout);
    } else {
        session_puts(kNotice);
    }
    // The signals the session keeps blocked for its signal thread are the
    // shell's while it runs.
    sigset_t set, old;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    // A child process inherits the signal mask of the thread that starts it, so the signals are
    // unblocked before run_shell; otherwise Ctrl-C would stay blocked in the shell.
    pthread_sigmask(SIG_UNBLOCK, &set, &old);
    ntk::run_shell(nullptr);
    // Puts back the saved mask instead of blocking the three signals, so one that was not blocked
    // before the shell ran does not become blocked now.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    console_terminal_resume();
    con_refresh();
    return CMD_STAY;
}
