// The words of a typed open command: open [-p port] host [port], as the
// command line takes telnet [-p port] host [port].
#pragma once

#include "telnet/session/telnet_session.h"

struct OpenWords {
    const char* host = nullptr;  // first operand; nullptr when none was typed
    const char* port = nullptr;  // second operand or the value of -p; nullptr when none
};

// Reads words[1..count-1]; empty words (two blanks in a row) are skipped.
// 0, or -1 when the words are not open's usage (a third operand, a second
// port, -p without its value).
int open_words(const char (*words)[132], int count, OpenWords* out);

// Port of a typed port word: a number from 1 to 65535, or, when the word
// reads as 0 like atoi, a tcp service name. -1 when it is neither.
long open_port_word(const char* word);
