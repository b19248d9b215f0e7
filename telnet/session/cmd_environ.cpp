// environ: define, undefine, export, unexport, send and list.
#include "telnet/session/cmd_handlers.h"

#include "telnet/session/environ.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <cstring>

namespace {

// Carries out the environ command on the session's list of variables. cmd_environ resolves the
// second word to a row of environ_table and switches on it with these constants, so their order
// must match the table's rows. Each case checks its own word count before it reads words[2] or
// words[3], then calls the environment functions or prints from the list.
enum { ENV_DEFINE, ENV_UNDEFINE, ENV_EXPORT, ENV_UNEXPORT, ENV_SEND, ENV_LIST };

// "environ <sub> command needs one argument[ only]" and the two-argument form.
bool argument_count(const char* sub, int needed) {
    // needed counts all words, "environ" and the subcommand included: 4 stands for two arguments
    // and 3 for one. "environ export A B" has 4 words where 3 are needed, so its message ends in
    // "only".
    int have = g_session.wordCount;
    if (have == needed) return true;
    const char* count = needed == 4 ? "two" : "one";
    const char* noun = needed == 4 ? "arguments" : "argument";
    if (have > needed)
        session_printf("%s %s %s %s %s %s %s\n", "environ", sub, "command", "needs", count, noun, "only");
    else
        session_printf("%s %s %s %s %s %s\n", "environ", sub, "command", "needs", count, noun);
    return false;
}

void list_line(const EnvVar* e) {
    session_printf("%c %-20s %s\n", (e->flags & (ENV_EXPORTED | ENV_REQUESTED)) ? '*' : ' ', e->name.c_str(),
                   e->value.c_str());
}

void list_all() {
    const TelnetSession& s = g_session;
    // A width not yet known falls back to 80, which also keeps the division below from dividing by
    // zero.
    int columns = s.screenColumns > 0 ? s.screenColumns : 80;
    int lines = 0;
    // The list is a ring through g_env_head, which holds no variable itself, so coming back to it
    // ends the walk; the null test covers a head that is not linked.
    for (const EnvVar* e = g_env_head.next; e && e != &g_env_head; e = e->next) {
        if (lines >= s.screenRows - 2) {
            more_prompt();
            lines = 0;
        }
        // "* " and the 20-column name field come before the value.
        int length = 2 + static_cast<int>(e->name.size() < 20 ? 20 : e->name.size()) + 1 +
                     static_cast<int>(e->value.size());
        // Long values wrap and are counted by the screen lines they take: on 80 columns a
        // 4-character name with a 100-character value is 2 + 20 + 1 + 100 = 123 long and counts as
        // 2 lines. Names over 20 characters are printed whole, so their real length is used.
        lines += length / columns + 1;
        list_line(e);
    }
}

}  // namespace

int cmd_environ() {
    TelnetSession& s = g_session;
    if (s.wordCount < 2) {
        msg_requires("environ");
        return CMD_STAY;
    }
    int row = lookup_argument(environ_table, kEnvironRows, "environ");
    if (row < 0) return CMD_STAY;
    const char* sub = environ_table[row].name;
    switch (row) {
    case ENV_DEFINE:
        if (argument_count(sub, 4)) env_define(s.words[2], s.words[3]);
        break;
    case ENV_UNDEFINE:
        if (argument_count(sub, 3)) env_undefine(s.words[2]);
        break;
    case ENV_EXPORT:
    case ENV_UNEXPORT:
        if (argument_count(sub, 3)) env_export(s.words[2], row == ENV_EXPORT);
        break;
    case ENV_SEND:
        // The checks run from syntax to connection to option, so the first obstacle is the one
        // reported, and the variable is looked up only when either environment option is enabled.
        if (!argument_count(sub, 3)) break;
        if (!(s.toggleFlags & TOGGLE_CONNECTED)) {
            session_printf("%s\n", "?Need to be connected first.");
        } else if (!(s.optionsEnabled & (OPTBIT_ENVIRON | OPTBIT_NEW_ENVIRON))) {
            session_puts("Telnet server does not support 'environ' option.\n");
        } else if (environ_send_variable(s.words[2]) == -2) {
            session_printf("%s %s %s\n", "variable", s.words[2], "not found");
        }
        break;
    case ENV_LIST:
        // The argument is optional here, so argument_count, which wants an exact number, is not
        // used: 2 words list everything, 3 show one variable.
        if (s.wordCount > 3) {
            session_printf("%s %s %s %s %s %s %s\n", "environ", sub, "command", "needs", "one", "or", "no argument");
        } else if (s.wordCount == 3) {
            if (const EnvVar* e = env_find(s.words[2]))
                list_line(e);
            else
                session_printf("%s %s %s\n", "variable", s.words[2], "not found");
        } else {
            list_all();
        }
        break;
    default:
        break;
    }
    return CMD_STAY;
}
