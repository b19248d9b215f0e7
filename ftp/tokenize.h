// Command-line splitting: blanks and tabs separate words, double quotes
// group (and are dropped), a leading "!" or "$" is a word of its own, and
// the rest of the line after the first word is kept as typed.
#pragma once

#include <cstddef>
#include <string_view>

enum class TokResult { Ok, TooMany };

struct Tokens {
    char** argv;       // room for maxargs pointers; argv[argc] = null
    size_t maxargs;
    char* buf;         // token storage, at least line.size() + 1 bytes
    size_t bufsize;
    int argc = 0;
    long altarg = -1;  // offset in the line of the rest after word one, -1 none
};

TokResult tokenize(std::string_view line, Tokens& t);
