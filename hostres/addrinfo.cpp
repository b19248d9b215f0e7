// getaddrinfo and freeaddrinfo (RFC 3493 section 6.1, POSIX): the
// addresses of a name for each family, socket type and service, as one
// list the caller owns, ordered for connecting (RFC 6724).
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "hostres/addrsort.h"
#include "hostres/internal.h"

namespace hostres {

namespace {

// 35 addresses of each family from DNS, or as many hosts lines.
constexpr size_t max_found = 2 * max_addrs;

using Found = HostsAddr;

struct FoundList {
    Found a[max_found];
    size_t n = 0;
    char canon[1025] = "";
    void add(int family, const void* addr, uint32_t scope = 0) {
        if (n >= max_found) return;
        Found& f = a[n++];
        f.family = family;
        std::memset(f.addr, 0, sizeof f.addr);
        std::memcpy(f.addr, addr, family == AF_INET ? 4 : 16);
        f.scope = scope;
    }
    void set_canon(const char* name) {
        if (canon[0] == '\0' && name != nullptr) std::snprintf(canon, sizeof canon, "%s", name);
    }
};

// The socket types an entry is made for, in the order of each address.
struct SockType {
    int socktype;
    int protocol;
    const char* proto_name;  // services-file protocol; null: no service
};
constexpr SockType sock_types[] = {
    {SOCK_STREAM, IPPROTO_TCP, "tcp"},
    {SOCK_DGRAM, IPPROTO_UDP, "udp"},
    {SOCK_RAW, 0, nullptr},
};

constexpr int32_t known_flags =
    AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST | AI_V4MAPPED | AI_ALL | AI_ADDRCONFIG | AI_NUMERICSERV;

// The entries' storage: one block per entry, the address inside it.
struct Entry {
    addrinfo ai;
    sockaddr_in6 sa;  // large enough for either family
};
static_assert(sizeof(sockaddr_in6) >= sizeof(sockaddr_in));

// Where a DNS answer's entry is built: the caller's own, so that the
// thread's host record is left as it was.
struct LookupArea {
    hostent host;
    char* aliases[max_aliases + 1];
    char* addrs[max_addrs + 1];
    char name[1024];
    alignas(4) char buf[hostbuf_size];
    HostArea area() {
        return HostArea{&host, aliases, addrs, name, sizeof name, buf, variant.name_area_size};
    }
};

// IPv4 text as inet_aton reads it, or IPv6 text with an optional zone.
// Returns the family, or 0 when the text is no address.
int numeric_address(const char* text, unsigned char* addr, uint32_t* scope) {
    *scope = 0;
    uint32_t a4;
    if (std::strchr(text, ':') == nullptr) {
        if (inet_parse(text, &a4) && std::strpbrk(text, " \t\n") == nullptr) {
            std::memcpy(addr, &a4, 4);
            return AF_INET;
        }
        return 0;
    }
    char buf[INET6_ADDRSTRLEN];
    const char* zone = std::strchr(text, '%');
    const size_t n = zone != nullptr ? static_cast<size_t>(zone - text) : std::strlen(text);
    if (n >= sizeof buf) return 0;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    if (::inet_pton(AF_INET6, buf, addr) != 1) return 0;
    if (zone != nullptr) {
        ++zone;
        if (*zone == '\0') return 0;
        if (std::strspn(zone, "0123456789") == std::strlen(zone)) {
            const unsigned long v = std::strtoul(zone, nullptr, 10);
            if (v == 0 || v > 0xFFFFFFFFu) return 0;
            *scope = static_cast<uint32_t>(v);
        } else if ((*scope = ::if_nametoindex(zone)) == 0) {
            return 0;
        }
    }
    return AF_INET6;
}

// The families this host has addresses of, loopback not counted
// (AI_ADDRCONFIG, RFC 3493 section 6.1).
void configured_families(bool* v4, bool* v6) {
    *v4 = *v6 = false;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr) continue;
        if (i->ifa_addr->sa_family == AF_INET) {
            if (reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr != htonl(INADDR_LOOPBACK))
                *v4 = true;
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            if (!IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr)) *v6 = true;
        }
    }
    ::freeifaddrs(list);
}

// One family's addresses from DNS. Returns 0, or the h_errno code.
int32_t dns_family(const char* name, int family, FoundList& out) {
    const int32_t qtype = family == AF_INET ? 1 : 28;
    const std::unique_ptr<uint8_t[]> answer(new (std::nothrow) uint8_t[65536]);
    const std::unique_ptr<LookupArea> area(new (std::nothrow) LookupArea);
    if (!answer || !area) return TRY_AGAIN;
    QueryStatus st;
    const int32_t n = res_search(name, 1, qtype, answer.get(), 65536, st);
    if (n < 0) return st.h_errno_code > 0 ? st.h_errno_code : HOST_NOT_FOUND;
    int32_t error = 0;
    hostent* h = parse_answer(answer.get(), n < 65536 ? n : 65536, st.asked_known ? st.asked : nullptr, false, qtype,
                              area->area(), &error);
    if (h == nullptr) return error;
    out.set_canon(h->h_name);
    for (char** p = h->h_addr_list; *p != nullptr; ++p) out.add(family, *p);
    return 0;
}

// The worse of two lookup errors, for the caller's one answer.
int32_t worse(int32_t a, int32_t b) {
    auto rank = [](int32_t e) { return e == TRY_AGAIN ? 4 : e == NO_RECOVERY ? 3 : e == NO_DATA ? 2 : e != 0 ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

int32_t eai_of(int32_t h_error) {
    switch (h_error) {
    case TRY_AGAIN: return EAI_AGAIN;
    case NO_RECOVERY: return EAI_FAIL;
    // The hosts file is asked after DNS and has the last word: a name DNS
    // knows without addresses is, to the caller, a name not found (as the
    // C library says when its hosts source comes after DNS).
    case NO_DATA: return EAI_NONAME;
    default: return EAI_NONAME;
    }
}

void map_v4(FoundList& list) {
    for (size_t i = 0; i < list.n; ++i) {
        Found& f = list.a[i];
        if (f.family != AF_INET) continue;
        unsigned char v4[4];
        std::memcpy(v4, f.addr, 4);
        std::memset(f.addr, 0, 16);
        f.addr[10] = f.addr[11] = 0xff;
        std::memcpy(f.addr + 12, v4, 4);
        f.family = AF_INET6;
    }
}

// The addresses of a name: DNS for each family asked, the hosts file when
// DNS gives none (as GETHOSTBYNAME does). Returns 0 or an EAI_ code.
int32_t resolve_name(const char* name, int family, int32_t flags, FoundList& out) {
    const bool want6 = family == AF_UNSPEC || family == AF_INET6;
    const bool want4 = family == AF_UNSPEC || family == AF_INET;
    int32_t err = 0;
    if (want6) err = worse(err, dns_family(name, AF_INET6, out));
    // AI_V4MAPPED: IPv4 addresses as IPv6 ones when there is no AAAA
    // record, or always with AI_ALL (RFC 3493 section 6.1).
    const bool mapped = family == AF_INET6 && (flags & AI_V4MAPPED) && (out.n == 0 || (flags & AI_ALL));
    if (want4 || mapped) {
        FoundList v4;
        const int32_t e4 = dns_family(name, AF_INET, v4);
        err = worse(err, e4);
        if (mapped) map_v4(v4);
        out.set_canon(v4.canon);
        for (size_t i = 0; i < v4.n; ++i) out.add(v4.a[i].family, v4.a[i].addr, v4.a[i].scope);
    }
    if (out.n > 0) return 0;
    hosts_by_name(name, family, out.a, max_found, &out.n, out.canon, sizeof out.canon);
    if (family == AF_INET6 && (flags & AI_V4MAPPED) && (out.n == 0 || (flags & AI_ALL))) {
        hosts_by_name(name, AF_INET, out.a, max_found, &out.n, out.canon, sizeof out.canon);
        map_v4(out);
    }
    return out.n > 0 ? 0 : eai_of(err);
}

// The port of a service for one socket type: 0 and *port set, or -1 when
// the service has no entry for it.
int service_port(const char* service, const SockType& t, int32_t flags, uint16_t* port) {
    if (service == nullptr) {
        *port = 0;
        return 0;
    }
    if (service[0] != '\0' && std::strspn(service, "0123456789") == std::strlen(service)) {
        const unsigned long v = std::strtoul(service, nullptr, 10);
        if (v > 65535) return -1;
        *port = htons(static_cast<uint16_t>(v));
        return 0;
    }
    if ((flags & AI_NUMERICSERV) || t.proto_name == nullptr) return -1;
    const servent* s = getservbyname(service, t.proto_name);
    if (s == nullptr) return -1;
    *port = static_cast<uint16_t>(s->s_port);
    return 0;
}

void fill_sockaddr(Entry* e, const Found& f, uint16_t port) {
    if (f.family == AF_INET) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&e->sa);
        sin->sin_family = AF_INET;
        sin->sin_port = port;
        std::memcpy(&sin->sin_addr, f.addr, 4);
        e->ai.ai_addrlen = sizeof(sockaddr_in);
    } else {
        e->sa.sin6_family = AF_INET6;
        e->sa.sin6_port = port;
        std::memcpy(&e->sa.sin6_addr, f.addr, 16);
        e->sa.sin6_scope_id = f.scope;
        e->ai.ai_addrlen = sizeof(sockaddr_in6);
    }
    e->ai.ai_family = f.family;
    e->ai.ai_addr = reinterpret_cast<sockaddr*>(&e->sa);
}

// Orders the addresses for connecting, as RFC 6724 section 6 says.
void order(FoundList& list) {
    if (list.n < 2) return;
    auto entries = std::make_unique<SortEntry[]>(list.n);
    for (size_t i = 0; i < list.n; ++i) {
        SortEntry& e = entries[i];
        e = SortEntry{};
        e.dst.sin6_family = AF_INET6;
        if (list.a[i].family == AF_INET) {
            e.dst.sin6_addr.s6_addr[10] = e.dst.sin6_addr.s6_addr[11] = 0xff;
            std::memcpy(e.dst.sin6_addr.s6_addr + 12, list.a[i].addr, 4);
        } else {
            std::memcpy(&e.dst.sin6_addr, list.a[i].addr, 16);
            e.dst.sin6_scope_id = list.a[i].scope;
        }
        e.index = i;
    }
    probe_sources(entries.get(), list.n);
    sort_destinations(entries.get(), list.n);
    auto copy = std::make_unique<Found[]>(list.n);
    for (size_t i = 0; i < list.n; ++i) copy[i] = list.a[entries[i].index];
    for (size_t i = 0; i < list.n; ++i) list.a[i] = copy[i];
}

}  // namespace

void freeaddrinfo(addrinfo* ai) {
    while (ai != nullptr) {
        addrinfo* next = ai->ai_next;
        std::free(ai->ai_canonname);
        std::free(ai);  // the Entry that holds it
        ai = next;
    }
}

int32_t getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    if (res == nullptr) return EAI_FAIL;
    *res = nullptr;
    const int32_t flags = hints != nullptr ? hints->ai_flags : (AI_V4MAPPED | AI_ADDRCONFIG);
    int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
    const int socktype = hints != nullptr ? hints->ai_socktype : 0;
    const int protocol = hints != nullptr ? hints->ai_protocol : 0;
    if ((flags & ~known_flags) != 0 || ((flags & AI_CANONNAME) && node == nullptr)) return EAI_BADFLAGS;
    if (node == nullptr && service == nullptr) return EAI_NONAME;
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return EAI_FAMILY;
    if (socktype != 0 && socktype != SOCK_STREAM && socktype != SOCK_DGRAM && socktype != SOCK_RAW)
        return EAI_SOCKTYPE;
    // The socket types asked for, and their ports.
    struct Chosen {
        const SockType* type;
        uint16_t port;
    } chosen[std::size(sock_types)];
    size_t nchosen = 0;
    bool type_matched = false;
    for (const SockType& t : sock_types) {
        if (socktype != 0 && t.socktype != socktype) continue;
        // Raw sockets only when asked for, or with neither type nor
        // protocol given; they carry any protocol.
        if (t.socktype == SOCK_RAW ? (socktype == 0 && protocol != 0) : (protocol != 0 && t.protocol != protocol))
            continue;
        type_matched = true;
        // A raw socket has no port: a named service, or any service for an
        // asked raw type, leaves it out.
        if (t.socktype == SOCK_RAW && service != nullptr &&
            (socktype == SOCK_RAW || std::strspn(service, "0123456789") != std::strlen(service)))
            continue;
        uint16_t port;
        if (service_port(service, t, flags, &port) < 0) continue;
        chosen[nchosen++] = Chosen{&t, port};
    }
    if (!type_matched) return EAI_SOCKTYPE;
    if (nchosen == 0) {
        if ((flags & AI_NUMERICSERV) && service != nullptr &&
            std::strspn(service, "0123456789") != std::strlen(service))
            return EAI_NONAME;
        return EAI_SERVICE;
    }

    // AI_ADDRCONFIG: only families this host has an address of; with
    // neither, the lookup is not narrowed.
    if (flags & AI_ADDRCONFIG) {
        bool v4, v6;
        configured_families(&v4, &v6);
        if (family == AF_UNSPEC && v4 != v6) family = v4 ? AF_INET : AF_INET6;
        else if ((family == AF_INET && !v4) || (family == AF_INET6 && !v6)) return EAI_NONAME;
    }

    const std::unique_ptr<FoundList> found(new (std::nothrow) FoundList);
    if (!found) return EAI_MEMORY;
    FoundList& list = *found;
    if (node == nullptr) {
        // RFC 3493: the wildcard address for a listener, else loopback.
        const bool passive = (flags & AI_PASSIVE) != 0;
        if (family != AF_INET) list.add(AF_INET6, passive ? &in6addr_any : &in6addr_loopback);
        const uint32_t v4 = htonl(passive ? INADDR_ANY : INADDR_LOOPBACK);
        if (family != AF_INET6) list.add(AF_INET, &v4);
    } else {
        unsigned char addr[16];
        uint32_t scope;
        int af = numeric_address(node, addr, &scope);
        if (af != 0) {
            // A v4-mapped address asked as IPv4 is that IPv4 address
            // (RFC 4291 section 2.5.5.2).
            if (af == AF_INET6 && family == AF_INET && IN6_IS_ADDR_V4MAPPED(reinterpret_cast<in6_addr*>(addr))) {
                std::memmove(addr, addr + 12, 4);
                af = AF_INET;
            }
            if (family == AF_INET6 && af == AF_INET && (flags & AI_V4MAPPED)) {
                list.add(AF_INET, addr);
                map_v4(list);
            } else if (family != AF_UNSPEC && af != family) {
                return EAI_ADDRFAMILY;
            } else {
                list.add(af, addr, scope);
            }
            list.set_canon(node);
        } else if (flags & AI_NUMERICHOST) {
            return EAI_NONAME;
        } else {
            const int32_t e = resolve_name(node, family, flags, list);
            if (e != 0) return e;
        }
    }
    order(list);

    addrinfo* head = nullptr;
    addrinfo** tail = &head;
    for (size_t i = 0; i < list.n; ++i) {
        for (size_t k = 0; k < nchosen; ++k) {
            auto* e = static_cast<Entry*>(std::calloc(1, sizeof(Entry)));
            if (e == nullptr) {
                freeaddrinfo(head);
                return EAI_MEMORY;
            }
            fill_sockaddr(e, list.a[i], chosen[k].port);
            e->ai.ai_socktype = chosen[k].type->socktype;
            e->ai.ai_protocol = chosen[k].type->socktype == SOCK_RAW ? protocol : chosen[k].type->protocol;
            *tail = &e->ai;
            tail = &e->ai.ai_next;
        }
    }
    if (head != nullptr && (flags & AI_CANONNAME)) {
        head->ai_canonname = ::strdup(list.canon[0] != '\0' ? list.canon : node);
        if (head->ai_canonname == nullptr) {
            freeaddrinfo(head);
            return EAI_MEMORY;
        }
    }
    *res = head;
    return 0;
}

const char* gai_strerror(int32_t code) {
    switch (code) {
    case 0: return "Success";
    case EAI_BADFLAGS: return "Bad value for ai_flags";
    case EAI_NONAME: return "Name or service not known";
    case EAI_AGAIN: return "Temporary failure in name resolution";
    case EAI_FAIL: return "Non-recoverable failure in name resolution";
    case EAI_NODATA: return "No address associated with hostname";
    case EAI_FAMILY: return "ai_family not supported";
    case EAI_SOCKTYPE: return "ai_socktype not supported";
    case EAI_SERVICE: return "Servname not supported for ai_socktype";
    case EAI_ADDRFAMILY: return "Address family for hostname not supported";
    case EAI_MEMORY: return "Memory allocation failure";
    default: return "Unknown error";
    }
}

}  // namespace hostres
