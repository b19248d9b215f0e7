#include "hostres/db_line.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

namespace hostdb {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char* db_cut_line(char* buf) {
    if (*buf == '#') return nullptr;
    char* end = std::strpbrk(buf, "#\n");
    if (end == nullptr) return nullptr;
    if (*end == '\n' && end > buf && end[-1] == '\r') --end;  // CRLF files
    *end = '\0';
    return buf;
}

char* db_skip_blanks(char* p) {
    while (is_blank(*p)) ++p;
    return p;
}

char* db_cut_field(char* p) {
    char* cp = std::strpbrk(p, " \t");
    if (cp != nullptr) *cp++ = '\0';
    return cp;
}

void db_take_aliases(char* cp, char** list) {
    int n = 0;
    while (cp != nullptr && *cp != '\0') {
        if (is_blank(*cp)) {
            ++cp;
            continue;
        }
        if (n < max_aliases) list[n++] = cp;
        cp = db_cut_field(cp);
    }
    list[n] = nullptr;
}

bool db_named(const char* official, char* const* aliases, const char* name,
              int (*cmp)(const char*, const char*)) {
    if (cmp(official, name) == 0) return true;
    for (; *aliases != nullptr; ++aliases)
        if (cmp(*aliases, name) == 0) return true;
    return false;
}

bool serv_split(char* line, ServLine* out) {
    char* cp = db_cut_field(line);
    if (cp == nullptr) return false;
    char* port = db_skip_blanks(cp);
    char* sep = std::strpbrk(port, "/,");
    if (sep == nullptr) return false;
    *sep++ = '\0';
    out->name = line;
    out->port = htons(static_cast<uint16_t>(std::atoi(port)));
    out->proto = sep;
    out->aliases = db_cut_field(sep);
    return true;
}

bool serv_matches(const char* s_name, char* const* s_aliases, const char* s_proto, const char* name,
                  const char* proto) {
    return db_named(s_name, s_aliases, name, std::strcmp) && (proto == nullptr || std::strcmp(s_proto, proto) == 0);
}

int serv_port_in(std::FILE* f, const char* name, const char* proto, char* buf, int size) {
    if (name == nullptr) return -1;
    while (std::fgets(buf, size, f) != nullptr) {
        char* line = db_cut_line(buf);
        ServLine s;
        if (line == nullptr || !serv_split(line, &s)) continue;
        char* aliases[max_aliases + 1];
        db_take_aliases(s.aliases, aliases);
        if (serv_matches(s.name, aliases, s.proto, name, proto)) return s.port;
    }
    return -1;
}

}  // namespace hostdb
