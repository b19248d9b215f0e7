// Command mode: prompt, line editor and the table-driven interpreter.
#pragma once

#include <cstdint>

// Returns 0 (back to the session), 0x2000 (a connection was opened) or
// another handler result. With hostGiven set it only runs open.
int command_loop(int hostGiven);

// A row of a command table. Rows flagged CMD_HELP_ONLY only fill the help
// listing; toggle rows carry their bit of toggleFlags in flags.
struct CommandRow {
    uint32_t flags;
    const char* name;
    const char* help;
    int (*handler)();
    const CommandRow* sub;
    int subRows;
};

enum : uint32_t { CMD_HELP_ONLY = 0x20000000 };

// Handler results.
enum : int { CMD_STAY = 0, CMD_LEAVE = 99, CMD_OPENED = 0x2000 };

// Row index of word, -1 no match, -2 ambiguous.
int lookup(const char* word, const CommandRow* table, int rows);
// "-- More --" and a key.
void more_prompt();
// Splits a line (ending in '\n') into TelnetSession::words, lower case.
void split_line(const char* line);
// The typed word i as it was typed (letter case kept), for file names.
const char* raw_word(int i);
// Runs one typed line (with its '\n'); the handler's result.
int command_run_line(const char* line);

extern const CommandRow command_table[];
extern const int kCommandRows;

// Paged listing: call before each line; counts lines and prompts.
struct Pager {
    int count = 1;
    void line();
};
