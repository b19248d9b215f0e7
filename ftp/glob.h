// Expansion of the wildcards '*' and '?' in local file names (put, get,
// mput, ls/dir, lcd). Matching follows the Linux shell's rules: case
// matters, a name starting with '.' matches only a pattern component that
// starts with '.', brackets are character classes, '\' quotes the next
// character, and "." and ".." are never returned. Results are sorted by
// byte value.
#pragma once

// Limits of one expansion.
constexpr int GLOB_MAXNAMES = 2046;   // names in one list
constexpr int GLOB_MAXCHARS = 12284;  // characters of all names, one terminator each
constexpr int GLOB_MAXPATH = 510;     // one path under construction

// Text of the last expansion error, or null. Cleared by glob() whenever the
// pattern has a wildcard.
extern const char* globerr;

// A pattern without '*' or '?' gives a one-element list holding a copy of
// it (whether or not the file exists). Otherwise the sorted matches, or
// null when nothing matched. When globerr is set the list (possibly null,
// possibly partial) must still be released. The list is a null-terminated
// array of strings allocated with malloc; release it with blkfree().
char** glob(const char* pattern);
void blkfree(char** list);

// "ftp: text\n" on the error stream, exit status 1 (out of memory).
[[noreturn]] void fatal(const char* text);
