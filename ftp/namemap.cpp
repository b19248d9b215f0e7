// ntrans and nmap.
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/namemap.h"

char ntin[NTSIZE];
char ntout[NTSIZE];
char mapin[MAPSIZE];
char mapout[MAPSIZE];

// Looks each character up in in and takes its replacement from the same position of out. With in
// "ab" and out "x", "Abc" becomes "xc": 'A' matches 'a' and gives 'x', 'b' has no partner and is
// dropped, 'c' is copied.
void name_trans(const char* name, const char* in, const char* out, char* result, size_t size) {
    if (size == 0) return;
    size_t inlen = strnlen(in, NTSIZE - 1);
    size_t outlen = strnlen(out, NTSIZE - 1);
    size_t n = 0;
    // The n + 1 keeps one byte for the NUL, so a long name is cut rather than overrun.
    for (const char* p = name; *p != '\0' && n + 1 < size; ++p) {
        char c = *p;
        size_t i = 0;
        for (; i < inlen; ++i) {
            char t = in[i];
            if (t == c || (t >= 'a' && t <= 'z' && t - 'a' + 'A' == c)) break;
        }
        if (i == inlen) {
            result[n++] = c;
        } else if (i < outlen) {
            result[n++] = out[i];
        }
    }
    result[n] = '\0';
}

namespace {
// A piece of the name as the half-open range [start, end). set stays false when the token met its
// delimiter at once or was never reached.
struct Token {
    size_t start = 0, end = 0;
    bool set = false;
};

// Bounded writer. left does not count the byte for the NUL, so p can still be stored through after
// an overflow; further characters are dropped and the flag stays set.
struct Builder {
    char* p;
    size_t left;
    bool overflow = false;
    void put(char c) {
        if (left == 0) {
            overflow = true;
            return;
        }
        *p++ = c;
        --left;
    }
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) put(s[i]);
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// With name "report.txt", in "$1.$2" and out "$2_$1", $1 is [0,6) and $2 is [7,10), which gives
// "txt_report". The tokens hold offsets into name, so name and result must not overlap.
MapResult name_map(const char* name, const char* in, const char* out, char* result, size_t size) {
    // First phase: tokens $1..$9 of the input template. The match itself
    // decides nothing; what was recorded before a mismatch is kept.
    Token tok[10];
    const size_t namelen = std::strlen(name);
    size_t np = 0, tp = 0;
    const size_t inlen = std::strlen(in);
    bool match = true;
    while (match && np < namelen && tp < inlen) {
        char c = in[tp];
        if (c == '\\') {
            ++tp;
            if (in[tp] != name[np]) match = false;
        } else if (c == '$' && in[tp + 1] >= '1' && in[tp + 1] <= '9') {
            int n = in[tp + 1] - '0';
            char delim = in[tp + 2];  // may be the end of the template
            // A delimiter right here means an empty token: it stays unset, and the steps at the
            // loop's end pass the delimiter in both strings.
            if (name[np] != delim) {
                tok[n].start = np;
                // The search can start one further on, as name[np] is known to differ. A delimiter
                // that is not found, or a token at the template's end, takes the rest of the name.
                const char* d = delim == '\0' ? nullptr : std::strchr(name + np + 1, delim);
                tok[n].end = d != nullptr ? static_cast<size_t>(d - name) : namelen;
                tok[n].set = true;
                // np now stands on the delimiter and tp will too, so the common advance below
                // skips it on both sides.
                np = tok[n].end;
            }
            tp += 2;
        } else if (c != name[np]) {
            match = false;
        }
        if (tp < inlen) ++tp;
        if (np < namelen) ++np;
    }

    // Second phase: the output template.
    if (size == 0) return MapResult::TooLong;
    Builder b{result, size - 1};
    auto insert = [&](char digit) {
        int n = digit - '0';
        if (n == 0) {
            // $0 is the whole name and needs no match; an unset token inserts nothing.
            b.put(name, namelen);
        } else if (tok[n].set) {
            b.put(name + tok[n].start, tok[n].end - tok[n].start);
        }
    };
    const char* s = out;
    while (*s != '\0') {
        if (*s == '\\') {
            if (s[1] != '\0') b.put(s[1]), s += 2;
            else ++s;
        } else if (*s == '$' && is_digit(s[1])) {
            insert(s[1]);
            s += 2;
        } else if (*s == '$') {
            b.put('$');
            ++s;
        } else if (*s == '[') {
            ++s;
            // Alternatives: the first that yields ends the group.
            for (;;) {
                if (*s == '$' && is_digit(s[1])) {
                    int n = s[1] - '0';
                    // A token that yields ends the group at once, and the rest up to the bracket
                    // is skipped. For "[$1,$2]" with only $2 set, $1 is passed over at the comma
                    // and $2 is inserted.
                    if (n == 0 || tok[n].set) {
                        insert(s[1]);
                        s += 2;
                        break;
                    }
                    s += 2;
                    if (*s == ',') {
                        ++s;
                        continue;
                    }
                    // The last alternative was an unset token, so the group yields nothing.
                    if (*s == ']') break;
                }
                // A text alternative; it yields even when empty.
                while (*s != ',' && *s != ']') {
                    if (*s == '\0') {
                        std::printf("nmap: unbalanced brackets\n");
                        // result has no NUL at this point, so the caller must not read it.
                        return MapResult::Unbalanced;
                    }
                    if (*s == '$' && is_digit(s[1])) {
                        insert(s[1]);
                        s += 2;
                    } else if (*s == '\\') {
                        ++s;
                    } else {
                        b.put(*s++);
                    }
                }
                break;
            }
            // Skip to the closing bracket; here "\" protects the next character.
            while (*s != ']') {
                if (*s == '\0') {
                    std::printf("nmap: unbalanced brackets\n");
                    return MapResult::Unbalanced;
                }
                if (*s == '\\' && s[1] != '\0') ++s;
                ++s;
            }
            ++s;
        } else {
            b.put(*s++);
        }
    }
    *b.p = '\0';
    // Tested only after the whole template was walked, so unbalanced brackets are reported ahead
    // of excess length.
    if (b.overflow) return MapResult::TooLong;
    return b.p == result ? MapResult::Empty : MapResult::Mapped;
}

char* dotrans(const char* name) {
    static char buf[MAPSIZE];
    name_trans(name, ntin, ntout, buf, sizeof buf);
    return buf;
}

const char* domap(const char* name) {
    static char buf[MAPSIZE];
    switch (name_map(name, mapin, mapout, buf, sizeof buf)) {
    case MapResult::Mapped:
        return buf;
    case MapResult::TooLong:
        std::printf("nmap: mapped name longer than %zu characters; %s kept\n", MAPSIZE - 1, name);
        return name;
    // An empty or unbalanced result leaves the name as it was, so a transfer never gets an empty
    // name from the mapping.
    default:
        return name;
    }
}

// domap may read dotrans's buffer because it writes to its own. If the mapping falls back, the
// pointer returned is still the translated name.
const char* map_default_name(const char* name) {
    if (ntflag) name = dotrans(name);
    if (mapflag) name = domap(name);
    return name;
}

void setntrans(int argc, char* argv[]) {
    if (argc == 1) {
        ntflag = 0;
        std::printf("Ntrans off.\n");
        code = 0;
        return;
    }
    ++ntflag;
    code = ntflag;
    size_t i = 0;
    for (; i < NTSIZE - 1 && argv[1][i] != '\0'; ++i) {
        char c = argv[1][i];
        ntin[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    ntin[i] = '\0';
    if (argc >= 3) {
        std::snprintf(ntout, sizeof ntout, "%s", argv[2]);
    } else {
        // With no second argument every character listed in ntin is deleted from names.
        ntout[0] = '\0';
    }
}

namespace {
bool blank(char c) { return c == ' ' || c == '\t'; }

// Copy up to limit characters of [from, to) into dst.
void copy_cut(char* dst, size_t dstsize, const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    if (n > dstsize - 1) n = dstsize - 1;
    std::memcpy(dst, from, n);
    dst[n] = '\0';
}
}  // namespace

void setnmap(int argc, char* argv[]) {
    if (argc == 1) {
        mapflag = 0;
        std::printf("Nmap off.\n");
        code = 0;
        return;
    }
    if (argc < 3) {
        // Once another() succeeds the count is taken afresh from margc. A failure sets argc to 0,
        // which leads to the usage text with the caller's own argv[0].
        if (another("(mapout) ") < 0) argc = 0;
        else argc = margc;
        if (argc < 3) {
            std::printf("Usage: %s [mapin mapout]\n", argc > 0 ? margv[0] : argv[0]);
            code = -1;
            return;
        }
    }
    mapflag = 1;
    code = 1;
    // The templates as typed (quotes kept), from the line itself. Tabs
    // separate like blanks.
    const char* cp = altarg != nullptr ? altarg : "";
    // Under proxy one more word stands before the templates and is passed over.
    if (proxy) {
        while (*cp != '\0' && !blank(*cp)) ++cp;
        while (blank(*cp)) ++cp;
    }
    const char* e = cp;
    while (*e != '\0' && !blank(*e)) ++e;
    copy_cut(mapin, sizeof mapin, cp, e);
    while (blank(*e)) ++e;
    // mapout runs to the end of the line, so blanks inside it count, whereas mapin stops at its
    // first blank.
    copy_cut(mapout, sizeof mapout, e, e + std::strlen(e));
}
