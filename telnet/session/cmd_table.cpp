// The command tables: order, names and help texts.
#include "telnet/session/cmd_handlers.h"

#include "telnet/session/connection.h"
#include "telnet/session/telnet_session.h"

// The rows carry no handler and no flags: a row only gives a name to match and a help text, and
// the caller acts on the index that lookup returns. A unique prefix is enough, so "b" finds brk,
// while "a" fits both ao and ayt and is ambiguous.
const CommandRow send_table[] = {
    {0, "ao", "Send Telnet Abort output", nullptr, nullptr, 0},
    {0, "ayt", "Send Telnet 'Are You There'", nullptr, nullptr, 0},
    {0, "brk", "Send Telnet Break", nullptr, nullptr, 0},
    {0, "interrupt", "Send Telnet Interrupt Process", nullptr, nullptr, 0},
    {0, "synch", "Perform Telnet 'Synch operation'", nullptr, nullptr, 0},
};
// Has to equal the number of rows above: the tables have no end marker, and lookup reads exactly
// this many.
const int kSendRows = 5;

// The three CMD_HELP_ONLY rows hold text for the help listing and have no name. lookup passes over
// them, but they still take up indices 1 to 3, so flushoutput is row 4, not row 1.
const CommandRow set_table[] = {
    {0, "escape", "Character to escape back to telnet command mode", nullptr, nullptr, 0},
    {CMD_HELP_ONLY, nullptr, "", nullptr, nullptr, 0},
    {CMD_HELP_ONLY, nullptr, "The following need 'localchars' to be toggled true", nullptr, nullptr, 0},
    {CMD_HELP_ONLY, nullptr, "", nullptr, nullptr, 0},
    {0, "flushoutput", "Character to cause an Abort Output", nullptr, nullptr, 0},
    {0, "interrupt", "Character to cause an Interrupt Process", nullptr, nullptr, 0},
    {0, "quit", "Character to cause an Abort process", nullptr, nullptr, 0},
    {0, "erase", "Character to use to erase a character", nullptr, nullptr, 0},
    {0, "kill", "Character to use to erase a line", nullptr, nullptr, 0},
};
// Counts the help-only rows too: escape, three text rows and five more characters make 9.
const int kSetRows = 9;

// flags holds the row's bit of toggleFlags, which cmd_toggle flips and display_toggles reads. No
// such bit may equal CMD_HELP_ONLY, or lookup would skip the row.
const CommandRow toggle_table[] = {
    {TOGGLE_AUTOFLUSH, "autoflush", "Toggle flushing of output when sending interrupt characters", nullptr, nullptr, 0},
    {TOGGLE_CRLF, "crlf", "Toggle sending carriage returns as telnet <CR><LF>", nullptr, nullptr, 0},
    {TOGGLE_CRMOD, "crmod", "Toggle mapping of received carriage returns", nullptr, nullptr, 0},
    {TOGGLE_LOCALCHARS, "localchars", "Toggle local recognition of certain control characters", nullptr, nullptr, 0},
    {TOGGLE_ECHO, "echo", "Toggle local echo characters", nullptr, nullptr, 0},
    {TOGGLE_BS, "bs", "Toggle backspace key from ascii backspace to ascii delete", nullptr, nullptr, 0},
    {TOGGLE_WRAP, "wrap", "Toggle wrapping of long output lines", nullptr, nullptr, 0},
    {TOGGLE_LOG, "log", "Toggle logging", nullptr, nullptr, 0},
    {TOGGLE_DEBUG, "debug", "Toggle debugging", nullptr, nullptr, 0},
    {TOGGLE_UTF8, "utf8", "Toggle decoding of UTF-8 text from the host", nullptr, nullptr, 0},
};
const int kToggleRows = 10;

// The order matters: cmd_display takes row 0 as the toggles and the other row as the characters.
const CommandRow display_table[] = {
    {0, "toggle", "Display toggle operating parameters", nullptr, nullptr, 0},
    {0, "set", "Display set operating parameters", nullptr, nullptr, 0},
};
const int kDisplayRows = 2;

const CommandRow environ_table[] = {
    {0, "define", "Define an environment variable", nullptr, nullptr, 0},
    {0, "undefine", "Undefine an environment variable", nullptr, nullptr, 0},
    {0, "export", "Mark an environment variable for automatic export", nullptr, nullptr, 0},
    {0, "unexport", "Don't mark an environment variable for automatic export", nullptr, nullptr, 0},
    {0, "send", "Send an environment variable", nullptr, nullptr, 0},
    {0, "list", "List the current environment variables", nullptr, nullptr, 0},
};
const int kEnvironRows = 6;

// Each row needs a handler, because command_run_line calls it without a null test. An exact name
// wins over prefixes: "se" is ambiguous between send and set, but "set" runs set. The rows "!" and
// "?" must be typed as words of their own, since "!ls" matches no row.
const CommandRow command_table[] = {
    {0, "open", "Connect to a site", cmd_open, nullptr, 0},
    {0, "close", "Close current connection", cmd_close, nullptr, 0},
    {0, "quit", "Exit telnet", cmd_quit, nullptr, 0},
    {0, "status", "Print status information", cmd_status, nullptr, 0},
    {0, "help", "Print help information", cmd_help, nullptr, 0},
    {0, "send", "Transmit special characters", cmd_send, send_table, kSendRows},
    {0, "emulate", "Specify an emulator type (vt220, vt100, ansi, pxt, nvt)", cmd_emulate, nullptr, 0},
    {0, "set", "Set operating parameters", cmd_set, set_table, kSetRows},
    {0, "toggle", "Toggle operating parameters", cmd_toggle, toggle_table, kToggleRows},
    {0, "display", "Display operating parameters", cmd_display, display_table, kDisplayRows},
    {0, "environ", "Change enviroment variables", cmd_environ, environ_table, kEnvironRows},
    {0, "!", "Invoke a subshell", cmd_shell, nullptr, 0},
    {0, "?", "Print help information", cmd_help, nullptr, 0},
};
const int kCommandRows = 13;

// Passes on the result of telnet_open: nonzero once connected, which makes command_loop return, or
// 0, which keeps the prompt.
int cmd_open() { return telnet_open(); }
int cmd_close() { return telnet_close(); }
int cmd_quit() { return telnet_quit(); }
