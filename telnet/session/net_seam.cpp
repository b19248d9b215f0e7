// The open command's lookups and connects: resolver and SOCKS libraries by
// their exported names, so that the SOCKS rules of socks.cfg apply.
#include "telnet/session/net_seam.h"

#include "hostres/hostres.h"
#include "sockgate/sockgate.h"

#include <cstring>

uint32_t net_inet_addr(const char* text) { return INET_ADDR(text); }

std::string net_inet_ntoa(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    const char* text = INET_NTOA(a);
    return text ? text : "";
}

bool net_gethostbyname(const char* name, std::string* official, std::vector<uint32_t>* addresses) {
    hostres::hostent* h = RGETHOSTBYNAME(name);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list || !h->h_addr_list[0]) return false;
    // The entry lives in the library's per-thread storage: copy it out.
    *official = h->h_name ? h->h_name : name;
    addresses->clear();
    for (char** a = h->h_addr_list; *a; ++a) {
        uint32_t v;
        std::memcpy(&v, *a, 4);
        addresses->push_back(v);
    }
    return true;
}

int net_service_port(const char* service) {
    hostres::servent* s = GETSERVBYNAME(service, "tcp");
    if (!s) return -1;
    return BSWAP(static_cast<uint16_t>(s->s_port));
}

int net_connect(int socket, const sockaddr_in* address) {
    return RCONNECT(socket, reinterpret_cast<const sockaddr*>(address), sizeof *address);
}
