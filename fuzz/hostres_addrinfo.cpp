// Fuzz target: getaddrinfo's reading of a node and a service (IPv4 text as
// inet_aton reads it, IPv6 text with zones, names of a private hosts and
// services file; no resolv file, so no query leaves the process) for every
// family, socket type and flag set, and the list it hands back.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostres/internal.h"

namespace {

void setup() {
    static const bool done = [] {
        char tmpl[] = "/tmp/hostres_gai_fuzz.XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (d == nullptr) std::abort();
        const std::string dir = d;
        std::FILE* f = std::fopen((dir + "/hosts").c_str(), "w");
        if (f == nullptr) std::abort();
        std::fputs("127.0.0.1 localhost\n::1 localhost\nfe80::1%lo ll\n2001:db8::5 dual\n192.0.2.5 dual\n", f);
        std::fclose(f);
        f = std::fopen((dir + "/services").c_str(), "w");
        if (f == nullptr) std::abort();
        std::fputs("ftp 21/tcp\nntp 123/udp\nboth 9/tcp\nboth 9/udp\n", f);
        std::fclose(f);
        ::setenv("ETC", d, 1);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    // Input: a flags byte, then the node, a NUL, the service (each may be
    // absent: a leading 0xFF byte stands for a null pointer).
    if (size < 1 || size > 512) return 0;
    const uint8_t sel = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    std::string node = rest.substr(0, nul);
    std::string service = nul == std::string::npos ? "" : rest.substr(nul + 1);
    service = service.substr(0, service.find('\0'));
    const char* n = !node.empty() && node[0] == '\xff' ? nullptr : node.c_str();
    const char* s = (sel & 0x80) ? nullptr : service.c_str();
    static const int families[] = {AF_UNSPEC, AF_INET, AF_INET6, 7};
    static const int types[] = {0, SOCK_STREAM, SOCK_DGRAM, SOCK_RAW};
    hostres::addrinfo hints{};
    hints.ai_family = families[sel & 3];
    hints.ai_socktype = types[(sel >> 2) & 3];
    hints.ai_flags = (sel >> 4) & 7 ? (((sel >> 4) & 1) ? AI_CANONNAME : 0) | (((sel >> 5) & 1) ? AI_PASSIVE : 0) |
                                          (((sel >> 6) & 1) ? AI_V4MAPPED | AI_ALL : 0)
                                    : AI_NUMERICHOST;
    hostres::addrinfo* res = nullptr;
    const int32_t r = hostres::getaddrinfo(n, s, &hints, &res);
    if (r != 0 && res != nullptr) std::abort();
    size_t count = 0;
    for (hostres::addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_addr == nullptr || ai->ai_addr->sa_family != ai->ai_family) std::abort();
        if (ai->ai_addrlen != (ai->ai_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6))) std::abort();
        if (hints.ai_family != AF_UNSPEC && ai->ai_family != hints.ai_family) std::abort();
        if (ai->ai_canonname != nullptr) count += std::strlen(ai->ai_canonname);
        if (++count > 100000) std::abort();
    }
    hostres::freeaddrinfo(res);
    if (n != nullptr) {
        hostres::gethostbyname2(n, AF_INET6);
        hostres::gethostbyname2(n, AF_INET);
    }
    return 0;
}
