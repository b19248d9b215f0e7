// The automatic-login file: per machine a login, password, account and
// macro definitions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the lookup found for one host; a value is set only once.
struct NetrcValues {
    std::optional<std::string> user, pass, acct;
};

// Word reader over the file's text. A carriage return before a line feed
// is not seen, as in a file read in text mode.
struct NetrcScan {
    static constexpr size_t TOKSIZE = 100;  // a word of up to 99 characters
    std::string_view text;
    size_t pos = 0;
    char tokval[TOKSIZE] = {};
    int getc();  // next character, EOF at the end
};

// Word codes; TOOLONG is a word that did not fit tokval (read to its end,
// never split into the next word).
enum NetrcToken {
    NETRC_TOOLONG = -1, NETRC_END = 0, NETRC_DEFAULT = 1, NETRC_LOGIN = 2, NETRC_PASSWD = 3,
    NETRC_ACCOUNT = 4, NETRC_MACDEF = 5, NETRC_ID = 10, NETRC_MACH = 11,
};
int netrc_token(NetrcScan& s);

// The lookup of host over the text of a netrc file. Macros of the matching
// entry go into the macro table (not while proxy_side). 0, or -1 after a
// macro definition error (message printed).
int netrc_lookup(std::string_view text, const char* host, bool proxy_side, NetrcValues& out);

// The file: $NETRC, else netrc by the ETC rule (~/.netrc with ETC unset).
// A missing file gives 0 and nothing; a file that others could have
// written, or not the user's (its macros can run "!"), one over 1 MiB, and
// one that group or others can read while it holds the host's password,
// are refused with a warning each (nothing of it is used). Otherwise
// netrc_lookup's result.
int ruserpass(const char* host, NetrcValues& out);
