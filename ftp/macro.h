// Macros: named command sequences kept in one shared text buffer, defined
// by macdef or from the netrc file and run by "$".
#pragma once

#include <cstddef>

constexpr int MAXMACROS = 16;
constexpr size_t MACBUF_SIZE = 4096;
// A macro calling "$" again (itself, or a chain back to itself) stops here
// instead of using up the stack.
constexpr int MAXMACRODEPTH = 8;

struct macel {
    char mac_name[10];  // up to 9 characters and a NUL
    size_t mac_start;   // first byte of its first line in macbuf
    size_t mac_end;     // the NUL of its last line; == mac_start when empty
};
extern macel macros[MAXMACROS];
extern char macbuf[MACBUF_SIZE];

// Where the next definition begins: one byte after the last macro's end.
size_t macro_next_start();
// Index of a macro whose name matches the first n characters of name, or -1.
int macro_find(const char* name, size_t n);
// The "$" line's words copied into words (size bytes) and args (MAXARGS
// slots, null-terminated); returns how many fit.
int macro_copy_args(int argc, char* const* argv, char* words, size_t size, char** args);

// How reading a macro body ended.
enum class BodyEnd { Done, Eof, Full };
// Read body characters from next(ctx) (EOF ends) into macbuf from start:
// each line feed becomes a NUL, an empty line (or a line feed as the very
// first character) ends the body. The buffer is checked before every store.
// On Done, *end is the macro's end position.
BodyEnd macro_read_body(int (*next)(void*), void* ctx, size_t start, size_t* end);

// Expand one stored macro line into out (size bytes with the NUL): "\" takes
// the next character literally, "$n" inserts argument n of the macro
// (argv[n + 1] of the "$" command, when there), "$i" the argument at
// loop (and sets *looping). Leading blanks are skipped. False when the
// expansion does not fit; out then holds nothing usable.
bool macro_expand(const char* src, char* const* argv, int argc, int loop, char* out, size_t size,
                  bool* looping);
