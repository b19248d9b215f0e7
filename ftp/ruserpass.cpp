// Reading the automatic-login file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"
#include "ftp/netrc.h"
#include "platform/etc_path.h"
#include "platform/sys.h"

// Looks up one host's login values in a netrc text and defines the macros found in the matching
// entry. ruserpass picks the path, refuses unfit files, reads the text whole and hands it to
// netrc_lookup, which takes words from netrc_token and macros from read_macro. They all advance
// one NetrcScan, so each reader goes on where the last one stopped, and a new word overwrites
// tokval. The bytes come from getc, which turns CR LF into one newline and returns them unsigned,
// so that 0xFF is not mistaken for EOF.
int NetrcScan::getc() {
    if (pos >= text.size()) return EOF;
    unsigned char c = static_cast<unsigned char>(text[pos++]);
    if (c == '\r' && pos < text.size() && text[pos] == '\n') c = static_cast<unsigned char>(text[pos++]);
    return c;
}

namespace {
bool separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; }

struct Keyword {
    const char* word;
    int code;
};
constexpr Keyword keywords[] = {
    {"default", NETRC_DEFAULT}, {"login", NETRC_LOGIN},     {"password", NETRC_PASSWD},
    {"account", NETRC_ACCOUNT}, {"macdef", NETRC_MACDEF},   {"machine", NETRC_MACH},
};
}  // namespace

// Keywords are matched on the finished text, so a quoted "login" is still the keyword. NETRC_END
// stands for an empty word such as "" as well as for the end of the text.
int netrc_token(NetrcScan& s) {
    int c;
    do {
        c = s.getc();
    } while (c != EOF && separator(c));
    if (c == EOF) return NETRC_END;
    size_t n = 0;
    bool toolong = false;
    // Keeps one byte of tokval free for the terminator. An overlong word is still read to its end,
    // so the scan does not stop in the middle of it.
    auto keep = [&](int ch) {
        if (n + 1 < NetrcScan::TOKSIZE) {
            s.tokval[n++] = static_cast<char>(ch);
        } else {
            toolong = true;
        }
    };
    if (c == '"') {
        while ((c = s.getc()) != EOF && c != '"') {
            // A backslash takes the next character as it is, so \" does not close the quoted word.
            if (c == '\\' && (c = s.getc()) == EOF) break;
            keep(c);
        }
    } else {
        // c already holds the first character, so the test comes last. The separator that ends the
        // word is consumed with it.
        do {
            if (c == '\\' && (c = s.getc()) == EOF) break;
            keep(c);
        } while ((c = s.getc()) != EOF && !separator(c));
    }
    s.tokval[n] = '\0';
    if (toolong) return NETRC_TOOLONG;
    if (n == 0) return NETRC_END;
    for (const Keyword& k : keywords) {
        if (std::strcmp(s.tokval, k.word) == 0) return k.code;
    }
    return NETRC_ID;
}

namespace {
constexpr const char* MISSING_TERMINATOR = "Macro definition missing null line terminator.\n";

// Lets macro_read_body draw from the same scanner, so the body starts where read_macro stopped.
int scan_char(void* ctx) { return static_cast<NetrcScan*>(ctx)->getc(); }

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A macdef inside the matching entry; false after an error (printed).
bool read_macro(NetrcScan& s) {
    int c;
    while ((c = s.getc()) == ' ' || c == '\t') {
    }
    if (c == EOF || c == '\n') {
        std::printf("Missing macdef name argument.\n");
        return false;
    }
    if (macnum == MAXMACROS) {
        std::printf("Limit of 16 macros have already been defined\n");
        return false;
    }
    char name[10];
    size_t n = 0;
    name[n++] = static_cast<char>(c);
    // One character, at most eight more and the terminator fill the ten bytes of name exactly. A
    // longer name is cut there, and the rest of its line is skipped below.
    for (int i = 0; i < 8 && (c = s.getc()) != EOF && !is_space(c); ++i) name[n++] = static_cast<char>(c);
    name[n] = '\0';
    if (c == EOF) {
        std::printf("%s", MISSING_TERMINATOR);
        return false;
    }
    if (macro_find(name, 8) >= 0) {
        std::printf("Macro %s has been defined.  Choose another name \n", name);
        return false;
    }
    if (c != '\n') {
        while ((c = s.getc()) != EOF && c != '\n') {
        }
        if (c == EOF) {
            std::printf("%s", MISSING_TERMINATOR);
            return false;
        }
    }
    // The slot is filled before it counts: macnum goes up only when the body is complete, so an
    // error leaves the number of macros unchanged.
    macel& m = macros[macnum];
    std::memcpy(m.mac_name, name, n + 1);
    m.mac_start = macro_next_start();
    switch (macro_read_body(scan_char, &s, m.mac_start, &m.mac_end)) {
    case BodyEnd::Done:
        ++macnum;
        return true;
    case BodyEnd::Eof:
        std::printf("%s", MISSING_TERMINATOR);
        return false;
    case BodyEnd::Full:
        std::printf("4K macro buffer exceeded\n");
        return false;
    }
    return false;
}

void too_long() { std::fprintf(stderr, "netrc: a word longer than 99 characters; the rest of the file is not used\n"); }

// Read the value word after login/password/account; 0 when there is none.
int value(NetrcScan& s) {
    int t = netrc_token(s);
    if (t == NETRC_TOOLONG) too_long();
    return t;
}
}  // namespace

// Returns -1 only after a macro error; 0 covers both a found entry and none, so the caller must
// look at out. Values already set in out are never replaced.
int netrc_lookup(std::string_view text, const char* host, bool proxy_side, NetrcValues& out) {
    NetrcScan s;
    s.text = text;
    for (;;) {
        int t = netrc_token(s);
        if (t == NETRC_TOOLONG) too_long();
        if (t == NETRC_TOOLONG || t == NETRC_END) return 0;
        if (t == NETRC_DEFAULT) {
            if (netrc_token(s) == NETRC_TOOLONG) {
                too_long();
                return 0;
            }
            continue;
        }
        if (t != NETRC_MACH) continue;
        t = netrc_token(s);
        if (t == NETRC_TOOLONG) {
            too_long();
            return 0;
        }
        // The host must match exactly, letter case included. The words of another host's entry are
        // then passed over until the next "machine".
        if (t != NETRC_ID || std::strcmp(s.tokval, host) != 0) continue;
        // The entry of this host, up to the next "machine" or the end.
        bool leave = false;
        while (!leave) {
            t = netrc_token(s);
            switch (t) {
            case NETRC_TOOLONG:
                too_long();
                return 0;
            case NETRC_END:
            case NETRC_MACH:
                return 0;
            case NETRC_LOGIN:
                t = value(s);
                if (t == NETRC_TOOLONG) return 0;
                // This break leaves only the switch. After an empty "" the entry goes on with its
                // next word; at the real end the next token returns 0.
                if (t == NETRC_END) break;
                // A user set beforehand selects among several entries for the host. With bob set,
                // an entry whose login is alice is left here and the search goes on to bob's.
                if (!out.user) {
                    out.user = s.tokval;
                } else if (*out.user != s.tokval) {
                    leave = true;  // another user's entry: look for a later one
                }
                break;
            case NETRC_PASSWD:
            case NETRC_ACCOUNT: {
                // t is about to be reused for the value's code, so the keyword is kept apart.
                int which = t;
                t = value(s);
                if (t == NETRC_TOOLONG) return 0;
                if (t == NETRC_END) break;
                std::optional<std::string>& v = which == NETRC_PASSWD ? out.pass : out.acct;
                if (!v) v = s.tokval;
                break;
            }
            case NETRC_MACDEF:
                // On the proxy side no macro is defined and the entry ends here; values read
                // before the macdef stay in out.
                if (proxy_side) return 0;
                if (!read_macro(s)) return -1;
                break;
            default:
                std::fflush(stdout);
                std::fprintf(stderr, "Unknown .netrc keyword %s\n", s.tokval);
                break;
            }
        }
    }
}

namespace {
// Larger than any login file; a bigger one is refused rather than cut.
constexpr size_t NETRC_MAX = 1 << 20;
}  // namespace

int ruserpass(const char* host, NetrcValues& out) {
    const char* env = std::getenv("NETRC");
    // NETRC replaces the default path. Set but empty, it means that no file is read.
    std::string path = env != nullptr ? std::string(env) : ntk::etc_path("netrc");
    if (path.empty()) return 0;
    int fd = ntk::sys_ops.open(path.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        if (errno != ENOENT) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
        }
        return 0;
    }
    struct stat st {};
    const char* refusal = nullptr;
    // The checks are made on the open descriptor, so they hold for the file that is read even if
    // the name is changed meanwhile. fstat must come first, as the other tests use st.
    if (ntk::sys_ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refusal = "it must be a file of yours that group and others cannot write";
    } else if (st.st_size > static_cast<off_t>(NETRC_MAX)) {
        refusal = "it is larger than 1 MiB";
    }
    if (refusal != nullptr) {
        ntk::sys_ops.close(fd);
        std::fflush(stdout);
        std::fprintf(stderr, "Warning: %s is not used: %s.\n", path.c_str(), refusal);
        return 0;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // read may return less than asked, and a signal may interrupt it. If the file ends early, the
    // resize below drops the unfilled tail.
    while (got < text.size()) {
        ssize_t r = ntk::sys_ops.read(fd, text.data() + got, text.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    ntk::sys_ops.close(fd);
    text.resize(got);
    // Whether the file holds a password is known only after the lookup, which may have added
    // macros by then. This count lets them be taken back.
    const int macros_before = macnum;
    int r = netrc_lookup(text, host, proxy != 0, out);
    // A password others can read is as good as published: the file is not
    // used for this login, its macros included.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0 && out.pass) {
        macnum = macros_before;
        out = NetrcValues{};
        std::fflush(stdout);
        std::fprintf(stderr,
                     "Warning: %s is not used: it holds a password and group or others can read it "
                     "(chmod 600 %s).\n",
                     path.c_str(), path.c_str());
        return 0;
    }
    return r;
}
