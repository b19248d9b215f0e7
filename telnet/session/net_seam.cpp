// The open command's lookups and connects: resolver and SOCKS libraries by
// their exported names, so that the SOCKS rules of socks.cfg apply.
#include "telnet/session/net_seam.h"

#include "hostres/hostres.h"
#include "sockgate/sockgate.h"

#include <cstring>

// lookup_host takes INADDR_NONE from here to mean that the word is not IPv4 text, and goes on to
// the name lookups.
uint32_t net_inet_addr(const char* text) { return INET_ADDR(text); }

std::string net_inet_ntoa(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    const char* text = INET_NTOA(a);
    // A std::string must not be built from a null pointer, so null becomes empty text.
    return text ? text : "";
}

bool net_gethostbyname(const char* name, std::string* official, std::vector<uint32_t>* addresses) {
    hostres::hostent* h = RGETHOSTBYNAME(name);
    // The length check protects the four-byte copies below. On failure neither output is touched,
    // so official stays empty for the IPv6 lookup to fill.
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list || !h->h_addr_list[0]) return false;
    // The entry lives in the library's per-thread storage: copy it out.
    *official = h->h_name ? h->h_name : name;
    addresses->clear();
    for (char** a = h->h_addr_list; *a; ++a) {
        uint32_t v;
        // The bytes stay in network order, ready for sin_addr.s_addr.
        std::memcpy(&v, *a, 4);
        addresses->push_back(v);
    }
    return true;
}

int net_service_port(const char* service) {
    hostres::servent* s = GETSERVBYNAME(service, "tcp");
    if (!s) return -1;
    // s_port is in network order: port 23 reads as 0x1700 on a little-endian machine and is
    // swapped to 0x0017. set_port later applies htons itself, so callers need host order.
    return BSWAP(static_cast<uint16_t>(s->s_port));
}

int net_connect(int socket, const sockaddr_in* address) {
    return RCONNECT(socket, reinterpret_cast<const sockaddr*>(address), sizeof *address);
}

int net_connect_any(int socket, const sockaddr* address, socklen_t len) {
    return RCONNECT(socket, address, static_cast<int>(len));
}

bool net_gethostbyname6(const char* name, std::string* official, std::vector<sockaddr_in6>* addresses) {
    // Cleared before anything can fail, because lookup_host ignores the result and only tests
    // whether the list is empty.
    addresses->clear();
    if (std::strchr(name, ':') != nullptr) {
        // IPv6 text, a zone (fe80::1%eth0) included: no lookup.
        hostres::addrinfo hints{};
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        hostres::addrinfo* res = nullptr;
        if (GETADDRINFO(name, nullptr, &hints, &res) != 0 || res == nullptr) return false;
        sockaddr_in6 a{};
        // Copying the whole sockaddr_in6 keeps the scope id of a zone, which a link-local address
        // needs to connect. The copy must come before the list is freed.
        std::memcpy(&a, res->ai_addr, sizeof a);
        FREEADDRINFO(res);
        addresses->push_back(a);
        if (official->empty()) *official = name;
        return true;
    }
    hostres::hostent* h = GETHOSTBYNAME2(name, AF_INET6);
    if (!h || h->h_addrtype != AF_INET6 || h->h_length != 16 || !h->h_addr_list) return false;
    // A name already set by the IPv4 lookup is kept.
    if (official->empty()) *official = h->h_name ? h->h_name : name;
    for (char** p = h->h_addr_list; *p; ++p) {
        sockaddr_in6 a{};
        // The port stays zero here; set_port fills it in before the connect.
        a.sin6_family = AF_INET6;
        std::memcpy(&a.sin6_addr, *p, 16);
        addresses->push_back(a);
    }
    return !addresses->empty();
}
