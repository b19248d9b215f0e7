// Fuzz target: the database lookups by name and by number (hosts,
// networks, protocols, services) over a fuzzed file. A lookup's answer
// carries the key it was asked for, and a key that some entry of the file
// carries is found.
//
// Input: a key line (up to '\n': a name, or a number for the by-number
// lookups), then the file, which becomes each of the four files.
#include <arpa/inet.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostres/internal.h"
#include "hostres/static_copy.h"

namespace {

const std::string& etc_dir() {
    static const std::string dir = [] {
        char tmpl[] = "hostres_lookups.XXXXXX";  // in the harness's private directory
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        char* abs = ::realpath(d, nullptr);
        if (abs == nullptr) std::abort();
        std::string s(abs);
        std::free(abs);
        ::setenv("ETC", s.c_str(), 1);
        return s;
    }();
    return dir;
}

void put(const char* name, const std::string& text) {
    FILE* f = std::fopen((etc_dir() + "/" + name).c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

bool carries(const char* official, char** aliases, const char* key, bool any_case) {
    auto same = [&](const char* a) { return a && (any_case ? strcasecmp(a, key) == 0 : std::strcmp(a, key) == 0); };
    if (same(official)) return true;
    for (char** a = aliases; a && *a; ++a)
        if (same(*a)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
    if (nl == nullptr) return 0;
    std::string key(p, static_cast<size_t>(nl - p));
    if (key.find('\0') != std::string::npos || key.size() > 255) return 0;
    const std::string file(nl + 1, size - static_cast<size_t>(nl + 1 - p));
    for (const char* name : {"hosts", "networks", "protocol", "services"}) put(name, file);
    const char* k = key.c_str();
    const long number = std::strtol(k, nullptr, 10);

    // What the file holds, read entry by entry.
    bool serv_named = false, serv_port = false, proto_named = false, proto_num = false, net_named = false;
    while (hostres::servent* s = hostres::getservent()) {
        serv_named |= carries(s->s_name, s->s_aliases, k, false);
        serv_port |= s->s_port == static_cast<int32_t>(htons(static_cast<uint16_t>(number)));
    }
    hostres::endservent();
    while (hostres::protoent* e = hostres::getprotoent()) {
        proto_named |= carries(e->p_name, e->p_aliases, k, false);
        proto_num |= e->p_proto == number;
    }
    hostres::endprotoent();
    while (hostres::netent* e = hostres::getnetent()) net_named |= carries(e->n_name, e->n_aliases, k, false);
    hostres::endnetent();

    // Each lookup against it.
    hostres::servent* s = hostres::getservbyname(k, nullptr);
    if (s && !carries(s->s_name, s->s_aliases, k, true)) std::abort();
    if (!s && serv_named) std::abort();
    s = hostres::getservbyport(static_cast<int32_t>(htons(static_cast<uint16_t>(number))), nullptr);
    if (s && s->s_port != static_cast<int32_t>(htons(static_cast<uint16_t>(number)))) std::abort();
    if (!s && serv_port) std::abort();
    hostres::protoent* pr = hostres::getprotobyname(k);
    if (pr && !carries(pr->p_name, pr->p_aliases, k, true)) std::abort();
    if (!pr && proto_named) std::abort();
    pr = hostres::getprotobynumber(static_cast<int32_t>(number));
    if (pr && pr->p_proto != number) std::abort();
    if (!pr && proto_num) std::abort();
    hostres::netent* n = hostres::getnetbyname(k);
    if (n && !carries(n->n_name, n->n_aliases, k, true)) std::abort();
    if (!n && net_named) std::abort();
    const uint32_t net = static_cast<uint32_t>(number);
    n = hostres::getnetbyaddr(net, AF_INET);
    if (n && n->n_net != net) std::abort();
    if (hostres::hostent* h = hostres::_gethtbyname(k)) {
        if (!carries(h->h_name, h->h_aliases, k, true)) std::abort();
    }
    const uint32_t addr = htonl(net);
    if (hostres::hostent* h = hostres::_gethtbyaddr(reinterpret_cast<const char*>(&addr), 4, AF_INET)) {
        if (h->h_addr_list[0] == nullptr || std::memcmp(h->h_addr_list[0], &addr, 4) != 0) std::abort();
    }
    return 0;
}
