// The four database files: hosts, networks, protocol, services.
//
// Common line grammar: '#' starts a comment; fields are separated by runs
// of blanks and tabs; a line that lacks the separator its grammar needs is
// skipped; at most 34 aliases are kept. Strings of an entry point into the
// thread's line buffer.
#include <arpa/inet.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "hostres/db_line.h"
#include "hostres/internal.h"
#include "platform/etc_path.h"

namespace hostres {

namespace {

// A database file of the thread's record.
struct Db {
    std::FILE* netdb_thread_state::*file;
    int32_t netdb_thread_state::*stayopen;
    const char* name;  // file name in the ETC directory
};

constexpr Db hosts_db{&netdb_thread_state::hostf, &netdb_thread_state::host_stayopen, "hosts"};
constexpr Db ht_db{&netdb_thread_state::hostf, &netdb_thread_state::ht_stayopen, "hosts"};
constexpr Db net_db{&netdb_thread_state::netf, &netdb_thread_state::net_stayopen, "networks"};
constexpr Db proto_db{&netdb_thread_state::protof, &netdb_thread_state::proto_stayopen, "protocol"};
constexpr Db serv_db{&netdb_thread_state::servf, &netdb_thread_state::serv_stayopen, "services"};

bool open_db(netdb_thread_state* ts, const Db& db) {
    std::FILE*& f = ts->*db.file;
    if (f != nullptr) return true;
    // The path is worked out afresh at every open (ETC may change).
    const std::string path = ntk::etc_path(db.name);
    if (!path.empty()) f = std::fopen(path.c_str(), "re");
    return f != nullptr;
}

// Open, or rewind when open; OR stayopen into the keep-open flag.
void set_db(netdb_thread_state* ts, const Db& db, int32_t stayopen) {
    std::FILE*& f = ts->*db.file;
    if (f == nullptr) open_db(ts, db);
    else std::rewind(f);
    ts->*db.stayopen |= stayopen;
}

void end_db(netdb_thread_state* ts, const Db& db) {
    std::FILE*& f = ts->*db.file;
    if (f != nullptr) {
        std::fclose(f);
        f = nullptr;
    }
    ts->*db.stayopen = 0;
}

}  // namespace

char* db_next_line(char* buf, std::FILE* f) {
    for (;;) {
        if (std::fgets(buf, static_cast<int>(variant.db_line_size), f) == nullptr) return nullptr;
        if (char* line = db_cut_line(buf)) return line;
    }
}

namespace {

// Splits "name<blank>field rest": returns the second field, or null when
// the line has no blank after the name.
char* name_and_field(char* line, char** rest) {
    char* cp = db_cut_field(line);
    if (cp == nullptr) return nullptr;
    cp = db_skip_blanks(cp);
    *rest = db_cut_field(cp);
    return cp;
}

// The address field of a hosts line: IPv4 text as inet_aton reads it, or
// IPv6 text (RFC 4291 section 2.2) with an optional zone after '%'
// (RFC 4007 section 11), a number or an interface name. Returns the family,
// or 0 when the field is no address (the line is then skipped, as any
// malformed line).
int parse_host_address(netdb_thread_state* ts, const char* field) {
    if (inet_parse(field, &ts->hostaddr)) return AF_INET;
    if (std::strchr(field, ':') == nullptr) return 0;
    char text[INET6_ADDRSTRLEN];
    const char* zone = std::strchr(field, '%');
    const size_t n = zone != nullptr ? static_cast<size_t>(zone - field) : std::strlen(field);
    if (n >= sizeof text) return 0;
    std::memcpy(text, field, n);
    text[n] = '\0';
    if (::inet_pton(AF_INET6, text, ts->hostaddr6) != 1) return 0;
    ts->hostscope = 0;
    if (zone != nullptr) {
        ++zone;
        if (*zone == '\0') return 0;
        if (std::strspn(zone, "0123456789") == std::strlen(zone)) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(zone, &end, 10);
            if (v == 0 || v > 0xFFFFFFFFu) return 0;
            ts->hostscope = static_cast<uint32_t>(v);
        } else {
            // An interface this host does not have: no usable address.
            ts->hostscope = ::if_nametoindex(zone);
            if (ts->hostscope == 0) return 0;
        }
    }
    return AF_INET6;
}

}  // namespace

hostent* hosts_parse_line(netdb_thread_state* ts, char* line, int family) {
    char* cp = db_cut_field(line);
    if (cp == nullptr) return nullptr;
    // An address that does not parse is no entry; taking it would yield
    // 255.255.255.255.
    const int af = parse_host_address(ts, line);
    if (af == 0 || (family != AF_UNSPEC && af != family)) return nullptr;
    cp = db_skip_blanks(cp);
    char* name = cp;
    cp = db_cut_field(cp);
    if (variant.copy_host_name) {
        if (std::strlen(name) >= sizeof ts->host_name_buf) return nullptr;
        std::strcpy(ts->host_name_buf, name);
        ts->host.h_name = ts->host_name_buf;
    } else {
        ts->host.h_name = name;
    }
    db_take_aliases(cp, ts->host_aliases);
    ts->host.h_aliases = ts->host_aliases;
    ts->host.h_addrtype = af;
    ts->host.h_length = af == AF_INET ? 4 : 16;
    ts->host_addrs[0] = af == AF_INET ? reinterpret_cast<char*>(&ts->hostaddr)
                                      : reinterpret_cast<char*>(ts->hostaddr6);
    ts->host_addrs[1] = nullptr;
    ts->host.h_addr_list = ts->host_addrs;
    return &ts->host;
}

namespace {

// Next hosts entry of `family` (AF_INET, AF_INET6, or AF_UNSPEC for both).
hostent* read_host(netdb_thread_state* ts, int family = AF_INET) {
    if (!open_db(ts, hosts_db)) return nullptr;
    while (char* line = db_next_line(ts->hostbuf, ts->hostf))
        if (hostent* h = hosts_parse_line(ts, line, family)) return h;
    return nullptr;
}

netent* read_net(netdb_thread_state* ts) {
    if (!open_db(ts, net_db)) return nullptr;
    while (char* line = db_next_line(ts->hostbuf, ts->netf)) {
        char* rest;
        char* number = name_and_field(line, &rest);
        if (number == nullptr) continue;
        ts->net.n_name = line;
        ts->net.n_net = inet_network(number);
        ts->net.n_addrtype = AF_INET;
        db_take_aliases(rest, ts->net_aliases);
        ts->net.n_aliases = ts->net_aliases;
        return &ts->net;
    }
    return nullptr;
}

protoent* read_proto(netdb_thread_state* ts) {
    if (!open_db(ts, proto_db)) return nullptr;
    while (char* line = db_next_line(ts->hostbuf, ts->protof)) {
        char* rest;
        char* number = name_and_field(line, &rest);
        if (number == nullptr) continue;
        ts->proto.p_name = line;
        ts->proto.p_proto = std::atoi(number);
        db_take_aliases(rest, ts->proto_aliases);
        ts->proto.p_aliases = ts->proto_aliases;
        return &ts->proto;
    }
    return nullptr;
}

servent* read_serv(netdb_thread_state* ts) {
    if (!open_db(ts, serv_db)) return nullptr;
    while (char* line = db_next_line(ts->hostbuf, ts->servf)) {
        ServLine s;
        if (!serv_split(line, &s)) continue;
        ts->serv.s_name = s.name;
        ts->serv.s_port = s.port;
        ts->serv.s_proto = s.proto;
        db_take_aliases(s.aliases, ts->serv_aliases);
        ts->serv.s_aliases = ts->serv_aliases;
        return &ts->serv;
    }
    return nullptr;
}

bool named(const char* official, char* const* aliases, const char* name,
           int (*cmp)(const char*, const char*) = std::strcmp) {
    return db_named(official, aliases, name, cmp);
}

// Runs `match` over the file from its start; the file stays open only when
// its keep-open flag is set.
template <typename Read, typename Match>
auto scan(const Db& db, Read read, Match match) -> decltype(read(nullptr)) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    set_db(ts, db, ts->*db.stayopen);
    decltype(read(nullptr)) e;
    while ((e = read(ts)) != nullptr && !match(*e)) {}
    if (ts->*db.stayopen == 0) end_db(ts, db);
    return e;
}

}  // namespace

void setnetent(int32_t stayopen) {
    if (netdb_thread_state* ts = get_thread_state()) set_db(ts, net_db, stayopen);
}
void endnetent() {
    if (netdb_thread_state* ts = get_thread_state()) end_db(ts, net_db);
}
netent* getnetent() {
    netdb_thread_state* ts = get_thread_state();
    return ts == nullptr ? nullptr : read_net(ts);
}
void setprotoent(int32_t stayopen) {
    if (netdb_thread_state* ts = get_thread_state()) set_db(ts, proto_db, stayopen);
}
void endprotoent() {
    if (netdb_thread_state* ts = get_thread_state()) end_db(ts, proto_db);
}
protoent* getprotoent() {
    netdb_thread_state* ts = get_thread_state();
    return ts == nullptr ? nullptr : read_proto(ts);
}
void setservent(int32_t stayopen) {
    if (netdb_thread_state* ts = get_thread_state()) set_db(ts, serv_db, stayopen);
}
void endservent() {
    if (netdb_thread_state* ts = get_thread_state()) end_db(ts, serv_db);
}
servent* getservent() {
    netdb_thread_state* ts = get_thread_state();
    return ts == nullptr ? nullptr : read_serv(ts);
}

// Only rewinds: the hosts file is opened by the readers.
void sethostent(int32_t stayopen) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return;
    if (ts->hostf != nullptr) std::rewind(ts->hostf);
    ts->host_stayopen |= stayopen;
}
void endhostent() {
    if (netdb_thread_state* ts = get_thread_state()) end_db(ts, hosts_db);
}
hostent* gethostent() {
    netdb_thread_state* ts = get_thread_state();
    return ts == nullptr ? nullptr : read_host(ts);
}

netent* getnetbyname(const char* name) {
    if (name == nullptr) return nullptr;
    return scan(net_db, read_net, [&](const netent& e) { return named(e.n_name, e.n_aliases, name); });
}

netent* getnetbyaddr(uint32_t net, int32_t type) {
    return scan(net_db, read_net, [&](const netent& e) { return e.n_addrtype == type && e.n_net == net; });
}

protoent* getprotobyname(const char* name) {
    if (name == nullptr) return nullptr;
    return scan(proto_db, read_proto, [&](const protoent& e) { return named(e.p_name, e.p_aliases, name); });
}

protoent* getprotobynumber(int32_t proto) {
    return scan(proto_db, read_proto, [&](const protoent& e) { return e.p_proto == proto; });
}

servent* getservbyname(const char* name, const char* proto) {
    if (name == nullptr) return nullptr;
    return scan(serv_db, read_serv, [&](const servent& e) {
        return serv_matches(e.s_name, e.s_aliases, e.s_proto, name, proto);
    });
}

servent* getservbyport(int32_t port, const char* proto) {
    return scan(serv_db, read_serv, [&](const servent& e) {
        return e.s_port == port && (proto == nullptr || std::strcmp(e.s_proto, proto) == 0);
    });
}

// The hosts-file lookups share hostf with gethostent and close it after
// every lookup, since nothing sets ht_stayopen.
static hostent* scan_hosts(int family, bool (*match)(const hostent&, const void*), const void* arg) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    set_db(ts, ht_db, 0);
    hostent* h;
    while ((h = read_host(ts, family)) != nullptr && !match(*h, arg)) {}
    if (ts->ht_stayopen == 0 && ts->hostf != nullptr) {
        std::fclose(ts->hostf);
        ts->hostf = nullptr;
    }
    return h;
}

// The entry for `key` from the file's parsed copy (hosts_cache.cpp), as the
// scan would find it; false when the copy cannot answer.
static bool cached_host(const HostsKey& key, hostent** out) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || ts->ht_stayopen != 0) return false;
    const int r = hosts_cache_find(key, ts->hostbuf);
    if (r < 0) return false;
    // As after a scan: the handle shared with gethostent is closed, so an
    // enumeration starts again at the first entry.
    if (ts->hostf != nullptr) {
        std::fclose(ts->hostf);
        ts->hostf = nullptr;
    }
    *out = r > 0 ? hosts_parse_line(ts, ts->hostbuf, key.family) : nullptr;
    return true;
}

hostent* _gethtbyname2(const char* name, int32_t family) {
    if (name == nullptr || (family != AF_INET && family != AF_INET6)) return nullptr;
    hostent* h;
    if (!cached_host({true, family, name, std::strlen(name)}, &h))
        h = scan_hosts(
            family,
            [](const hostent& e, const void* n) {
                return named(e.h_name, e.h_aliases, static_cast<const char*>(n), ::strcasecmp);
            },
            name);
    if (h == nullptr && variant.htbyname_sets_errno) set_h_errno(get_thread_state(), HOST_NOT_FOUND);
    return h;
}

hostent* _gethtbyname(const char* name) { return _gethtbyname2(name, AF_INET); }

void hosts_by_name(const char* name, int family, HostsAddr* out, size_t max, size_t* n, char* canon,
                   size_t canon_size) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || name == nullptr) return;
    set_db(ts, ht_db, 0);
    while (hostent* h = read_host(ts, family)) {
        if (!named(h->h_name, h->h_aliases, name, ::strcasecmp)) continue;
        if (canon_size > 0 && canon[0] == '\0') std::snprintf(canon, canon_size, "%s", h->h_name);
        if (*n >= max) break;
        HostsAddr& a = out[(*n)++];
        a.family = h->h_addrtype;
        std::memset(a.addr, 0, sizeof a.addr);
        std::memcpy(a.addr, h->h_addr_list[0], static_cast<size_t>(h->h_length));
        a.scope = h->h_addrtype == AF_INET6 ? ts->hostscope : 0;
    }
    if (ts->ht_stayopen == 0 && ts->hostf != nullptr) {
        std::fclose(ts->hostf);
        ts->hostf = nullptr;
    }
}

hostent* _gethtbyaddr(const char* addr, int32_t len, int32_t type) {
    // An entry's address has the family's length: any other matches nothing.
    if (addr == nullptr || !((type == AF_INET && len == 4) || (type == AF_INET6 && len == 16))) return nullptr;
    struct Key {
        const char* addr;
        int32_t len;
    } key{addr, len};
    hostent* h;
    if (cached_host({false, type, addr, static_cast<size_t>(len)}, &h)) return h;
    return scan_hosts(
        type,
        [](const hostent& e, const void* k) {
            const auto* key = static_cast<const Key*>(k);
            return std::memcmp(e.h_addr_list[0], key->addr, static_cast<size_t>(key->len)) == 0;
        },
        &key);
}

}  // namespace hostres
