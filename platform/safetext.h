// Server text on the user's terminal: printable ASCII, tab, newline and
// well-formed UTF-8 pass; every other byte is shown in a visible form
// (^[ for C0 controls and DEL, \xNN for C1 controls and bytes that are
// not UTF-8), so no server can send the terminal an escape sequence.
#pragma once

#include <cstddef>
#include <cstdint>

struct SafeText {
    uint8_t pend[4] = {};  // bytes of an unfinished UTF-8 sequence
    int npend = 0;
    int need = 0;          // continuation bytes still expected
    bool c1 = false;       // a C1 control was escaped
};

// Longest output of one safe_feed call.
constexpr size_t SAFE_MAX_PER_BYTE = 16;

// Append the visible form of byte c to out; returns the bytes written
// (at most SAFE_MAX_PER_BYTE).
size_t safe_feed(SafeText& st, uint8_t c, char* out);
// An unfinished sequence at the end of the text, shown escaped.
size_t safe_flush(SafeText& st, char* out);
// Whether text holds a C1 control: U+0080..U+009F in UTF-8, or a byte
// 0x80..0x9F outside any well-formed UTF-8 sequence (a terminal may take
// either as the start of a control sequence).
bool safe_has_c1(const char* text);
// A whole block: out needs room for n * 4 + SAFE_MAX_PER_BYTE bytes.
size_t safe_block(SafeText& st, const char* in, size_t n, char* out);
