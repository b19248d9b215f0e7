// The line grammar the four database files share, and the services-file
// port lookup built on it. C library calls only: the preload library
// compiles this file as well, and a C++ run time must not come with it.
#pragma once

#include <cstdio>

// Stateless, so the preload's own copy splits no state; its namespace
// keeps that copy apart from the resolver library's.
namespace hostdb {

inline constexpr int max_aliases = 34;   // aliases per entry, plus a null

// A line just read into buf, cut at its first '#' or newline (a CR before
// the newline goes too); null when the read is to be skipped: a comment
// line, or a read with neither (an over-long line's first part, or a last
// line without a newline).
char* db_cut_line(char* buf);
char* db_skip_blanks(char* p);
// Ends the field at p at the next blank or tab; returns the text after it,
// or null when the field runs to the end of the line.
char* db_cut_field(char* p);
// Splits the rest of a line into at most max_aliases aliases; list has
// max_aliases + 1 slots and ends with a null.
void db_take_aliases(char* cp, char** list);
// name is the official name or one of the aliases (compared with cmp).
bool db_named(const char* official, char* const* aliases, const char* name,
              int (*cmp)(const char*, const char*));

// One services line: name, blank, port, '/' or ',', protocol, aliases.
struct ServLine {
    char* name;
    int port;          // network order, 16 bits
    char* proto;       // up to the next blank or tab
    char* aliases;     // the rest of the line; null when none
};
// Splits line in place; false when it lacks the blank after the name or
// the '/' or ',' after the port.
bool serv_split(char* line, ServLine* out);
// A service entry answers a lookup of name over proto (null: any).
bool serv_matches(const char* s_name, char* const* s_aliases, const char* s_proto, const char* name,
                  const char* proto);

// Port (network order) of the first entry of services file f, read on
// from where it stands, that answers name over proto; -1 when none does.
// buf, of size bytes, is the line buffer.
int serv_port_in(std::FILE* f, const char* name, const char* proto, char* buf, int size);

}  // namespace hostdb

namespace hostres {
using namespace hostdb;
}  // namespace hostres
