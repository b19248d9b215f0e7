// Handlers of the command table and the argument messages they share.
#pragma once

#include "telnet/session/commands.h"

int cmd_open();
int cmd_close();
int cmd_quit();
int cmd_status();
int cmd_help();
int cmd_send();
int cmd_emulate();
int cmd_set();
int cmd_toggle();
int cmd_display();
int cmd_environ();
int cmd_shell();

// "x requires an argument ('?x' for list of arguments)" and the "?Invalid"
// and "?Ambiguous" forms.
void msg_requires(const char* x);
void msg_invalid(const char* x);
void msg_ambiguous(const char* x);
// Looks up the second word in a sub-table; prints I(x) or A(x) and gives
// -1 when it is not one row.
int lookup_argument(const CommandRow* table, int rows, const char* x);

extern const CommandRow send_table[];
extern const int kSendRows;
extern const CommandRow set_table[];
extern const int kSetRows;
extern const CommandRow toggle_table[];
extern const int kToggleRows;
extern const CommandRow display_table[];
extern const int kDisplayRows;
extern const CommandRow environ_table[];
extern const int kEnvironRows;
