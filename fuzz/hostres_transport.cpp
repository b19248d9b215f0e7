// Fuzz target: the DNS query transport and what res_query makes of its
// result. res_send's datagram and stream loops (sources, identifiers,
// questions, stream lengths, truncation, retries), res_query's rcode
// handling and the answer parser all run on a scripted network fed from
// the input (see fake_net.h), through the replaceable system-call table.
//
// Input: one flags byte, then the script.
//   bit 0 queries over streams (RES_USEVC), bit 1 RES_IGNTC, bit 2 keep
//   the stream open (RES_STAYOPEN), bit 3 a reverse lookup, bits 4-5 the
//   number of servers less one, bit 6 two passes over them.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fake_net.h"
#include "hostres/internal.h"
#include "platform/sock.h"

namespace {

void check_entry(const hostres::hostent* h) {
    if (h == nullptr) return;
    if (h->h_length != 4 || h->h_name == nullptr || h->h_addr_list == nullptr || h->h_aliases == nullptr)
        std::abort();
    size_t n = std::strlen(h->h_name);
    for (char** a = h->h_aliases; *a != nullptr; ++a) n += std::strlen(*a);
    for (char** p = h->h_addr_list; *p != nullptr; ++p) n += static_cast<unsigned char>(**p);
    if (n == static_cast<size_t>(-1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        // No resolv or hosts file: the fallback finds nothing on disk.
        ::setenv("ETC", "/nonexistent/ntkit-fuzz", 1);
        ::unsetenv("LOCALDOMAIN");
        ::unsetenv("HOSTALIASES");
        hostres::res_init();
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 8192) return 0;
    const uint8_t flags = data[0];

    hostres::res_state& r = ::_RES;
    r.options = hostres::RES_INIT | hostres::RES_DEFAULT;
    if (flags & 1) r.options |= hostres::RES_USEVC;
    if (flags & 2) r.options |= hostres::RES_IGNTC;
    if (flags & 4) r.options |= hostres::RES_STAYOPEN;
    r.nscount = 1 + ((flags >> 4) & 3);  // 4 is clamped to 3
    r.retrans = 1;
    r.retry = (flags & 64) ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        r.nsaddr_list[i] = sockaddr_in{};
        r.nsaddr_list[i].sin_family = AF_INET;
        r.nsaddr_list[i].sin_port = htons(53);
        r.nsaddr_list[i].sin_addr.s_addr = htonl(0x7F350001 + i);  // 127.53.0.1..3
    }

    sockaddr_in server = r.nsaddr_list[0];
    fakenet::start(data + 1, size - 1, server);
    sockcore::sock_set_error(0);
    if (flags & 8) {
        const uint8_t addr[4] = {192, 0, 2, 7};
        check_entry(hostres::gethostbyaddr(reinterpret_cast<const char*>(addr), 4, AF_INET));
    } else {
        check_entry(hostres::gethostbyname("host.fuzz.example"));
    }
    // A failure leaves a lookup error and, for a failed transport, a socket
    // error the service can name.
    const int err = sockcore::sock_error();
    if (err != 0 && (err < 10000 || err > 10100)) std::abort();
    hostres::_res_close();
    fakenet::reset();
    return 0;
}
