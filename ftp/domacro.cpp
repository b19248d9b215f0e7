// The macro table, macdef and "$".
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"

// Entries below macnum are in use. A body lies in macbuf as NUL-ended lines, and mac_end is the
// index of its last NUL: "ab" and "cd" stored from 0 give mac_end 5. An empty body has mac_end
// equal to mac_start.
macel macros[MAXMACROS];
char macbuf[MACBUF_SIZE];

// An empty macro still uses up one byte, because the next one starts after its mac_end.
size_t macro_next_start() { return macnum == 0 ? 0 : macros[macnum - 1].mac_end + 1; }

// Comparison ends at a NUL, so names shorter than n must match in full. With n = 8, as macdef
// passes, names alike in their first eight characters count as the same.
int macro_find(const char* name, size_t n) {
    for (int i = 0; i < macnum; ++i) {
        if (std::strncmp(macros[i].mac_name, name, n) == 0) return i;
    }
    return -1;
}

// Stores what next() returns, each LF as a NUL, until an empty line. *end is set only with Done,
// and counting the macro in macnum is left to the caller.
BodyEnd macro_read_body(int (*next)(void*), void* ctx, size_t start, size_t* end) {
    size_t pos = start;
    for (;;) {
        int c = next(ctx);
        if (c == EOF) return BodyEnd::Eof;
        if (c == '\n') {
            if (pos == start) {
                *end = start;
                return BodyEnd::Done;
            }
            // An LF right after a stored NUL is the empty line. Testing this before the room check
            // lets a body that fills macbuf exactly still be ended.
            if (macbuf[pos - 1] == '\0') {
                *end = pos - 1;
                return BodyEnd::Done;
            }
            c = '\0';
        }
        if (pos >= MACBUF_SIZE) return BodyEnd::Full;
        macbuf[pos++] = static_cast<char>(c);
    }
}

namespace {
struct Out {
    char* p;
    size_t left;  // room before the NUL
    bool put(char c) {
        if (left == 0) return false;
        *p++ = c;
        --left;
        return true;
    }
    bool put(const char* s) {
        for (; *s != '\0'; ++s) {
            if (!put(*s)) return false;
        }
        return true;
    }
};
}  // namespace

// argv[0] is the "$" word and argv[1] the macro name, so "$1" stands for argv[2]. On false, out
// may hold part of a line with no NUL. *looping is set but not cleared here, so the caller resets
// it.
bool macro_expand(const char* src, char* const* argv, int argc, int loop, char* out, size_t size,
                  bool* looping) {
    if (size == 0) return false;
    Out o{out, size - 1};
    while (*src == ' ' || *src == '\t') ++src;
    for (const char* s = src; *s != '\0';) {
        if (*s == '\\') {
            // A backslash makes the next character plain, so "\$1" gives the text $1; one at the
            // very end is dropped.
            if (s[1] == '\0') break;
            if (!o.put(s[1])) return false;
            s += 2;
        } else if (*s == '$' && s[1] >= '0' && s[1] <= '9') {
            long n = 0;
            // All digits in a row belong to the number: "$12" is the twelfth argument, not the
            // first followed by a 2.
            for (++s; *s >= '0' && *s <= '9'; ++s) {
                if (n < 1000) n = n * 10 + (*s - '0');  // past any argument count
            }
            // An argument that was not given expands to nothing.
            if (n + 1 < argc && !o.put(argv[n + 1])) return false;
        } else if (*s == '$' && s[1] == 'i') {
            *looping = true;
            if (loop < argc && !o.put(argv[loop])) return false;
            s += 2;
        } else {
            if (!o.put(*s)) return false;
            ++s;
        }
    }
    *o.p = '\0';
    return true;
}

namespace {
int stdin_char(void*) {
    for (;;) {
        int c = std::getchar();
        // The error flag tells an interrupted read from a real end of input, which is returned as
        // EOF.
        if (c == EOF && std::ferror(stdin) && errno == EINTR) {
            std::clearerr(stdin);  // woken for an interrupt key; read on
            continue;
        }
        return c;
    }
}

// Discard input up to an empty line or the end of input.
void skip_to_empty_line() {
    int prev = '\n';
    for (int c; (c = stdin_char(nullptr)) != EOF; prev = c) {
        if (c == '\n' && prev == '\n') return;
    }
}

int depth = 0;  // "$" commands running inside one another
}  // namespace

void macdef(int argc, char* argv[]) {
    if (macnum == MAXMACROS) {
        std::printf("Limit of 16 macros have already been defined\n");
        code = -1;
        return;
    }
    if (argc < 2) {
        if (another("(macro name) ") < 0) {
            code = -1;
            return;
        }
        argc = margc;
        argv = margv;
    }
    if (argc != 2) {
        std::printf("Usage: %s macro_name\n", argv[0]);
        code = -1;
        return;
    }
    if (macro_find(argv[1], 8) >= 0) {
        std::printf("Macro %s has been defined.  Choose another name\n", argv[1]);
        return;
    }
    if (interactive) std::printf("Enter macro line by line, terminating it with a null line\n");
    std::fflush(stdout);
    // Filled in place but not counted until ++macnum, so a body cut off by EOF or a full buffer
    // defines nothing and its space is used again.
    macel& m = macros[macnum];
    std::snprintf(m.mac_name, sizeof m.mac_name, "%.8s", argv[1]);
    m.mac_start = macro_next_start();
    switch (macro_read_body(stdin_char, nullptr, m.mac_start, &m.mac_end)) {
    case BodyEnd::Done:
        ++macnum;
        code = 0;
        return;
    case BodyEnd::Eof:
        std::printf("macdef:end of file encountered\n");
        code = -1;
        return;
    case BodyEnd::Full:
        skip_to_empty_line();
        std::printf("Macro not defined - 4k buffer exceeded\n");
        code = -1;
        return;
    }
}

// Copies the "$" line's words into words (size bytes) and args (MAXARGS
// slots, null-terminated), dropping what does not fit; returns the count.
int macro_copy_args(int argc, char* const* argv, char* words, size_t size, char** args) {
    int nargs = 0;
    size_t used = 0;
    for (int i = 0; i < argc && nargs < static_cast<int>(MAXARGS) - 1; ++i) {
        const size_t len = std::strlen(argv[i]) + 1;
        // Stops at the first word that does not fit; skipping it for a shorter one would shift the
        // argument numbers.
        if (used + len > size) break;
        std::memcpy(words + used, argv[i], len);
        args[nargs++] = words + used;
        used += len;
    }
    args[nargs] = nullptr;
    return nargs;
}

void domacro(int argc, char* argv[]) {
    if (argc < 2) {
        if (another("(macro name) ") < 0) argc = 0;
        else {
            argc = margc;
            argv = margv;
        }
    }
    if (argc < 2) {
        std::printf("Usage: %s macro_name.\n", argc > 0 ? argv[0] : "$");
        code = -1;
        return;
    }
    int found = -1;
    for (int i = 0; i < macnum && found < 0; ++i) {
        if (std::strncmp(argv[1], macros[i].mac_name, 9) == 0) found = i;
    }
    if (found < 0) {
        std::printf("'%s' macro not found.\n", argv[1]);
        code = -1;
        return;
    }
    // A macro line may itself be a "$" command, even for the same macro, and each level keeps its
    // own buffers on the stack.
    if (depth >= MAXMACRODEPTH) {
        std::printf("Macro %s not run: macros nested deeper than %d.\n", argv[1], MAXMACRODEPTH);
        code = -1;
        return;
    }
    // The "$" line's words, kept apart: every command of the macro splits
    // its own line into margv.
    char saved[LINE_SIZE];
    std::memcpy(saved, line, sizeof saved);
    char words[LINE_SIZE];
    char* args[MAXARGS];
    const int nargs = macro_copy_args(argc, argv, words, sizeof words, args);
    // A copy, so the bounds hold for this run even if one of its commands changes the table.
    const macel m = macros[found];
    ++depth;
    int loop = 2;
    for (;;) {
        bool looping = false;
        // With bounds 0 and 5, pos goes 0, 3, 6 and the pass ends. Equal bounds mean an empty
        // macro.
        for (size_t pos = m.mac_start; m.mac_end != m.mac_start && pos <= m.mac_end;) {
            const char* stored = macbuf + pos;
            pos += std::strlen(stored) + 1;
            if (!macro_expand(stored, args, nargs, loop, line, sizeof line, &looping)) {
                std::printf("?Macro line too long, not run\n");
                code = -1;
                continue;
            }
            makeargv();
            const cmd* c = margc > 0 ? getcmd(margv[0]) : nullptr;
            // AMBIGUOUS has to be ruled out before c is dereferenced. A line that expands to no
            // words has a null c and is reported as invalid.
            if (line_toolong) {
                code = -1;
            } else if (c == AMBIGUOUS) {
                std::printf("?Ambiguous command\n");
                code = -1;
            } else if (c == nullptr) {
                std::printf("?Invalid command\n");
                code = -1;
            } else if (c->c_conn && !connected) {
                std::printf("Not connected.\n");
                code = -1;
            } else {
                if (verbose) std::printf("%s\n", line);
                c->c_handler(margc, margv);
                if (bell && c->c_bell) std::putchar('\007');
            }
            std::memcpy(line, saved, sizeof line);
            makeargv();
        }
        // One "$i" repeats the whole macro, once per argument: "$ m a b" has nargs 4, so passes
        // run with loop 2 and 3.
        if (looping && loop + 1 < nargs) {
            ++loop;
            continue;
        }
        break;
    }
    --depth;
}
