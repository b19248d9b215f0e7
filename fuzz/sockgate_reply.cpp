// Fuzz target: the SOCKS v4 reply handling. Rconnect, Rbind, Rgetsockname
// and Raccept talk to a relay scripted from the input (see fake_net.h,
// stream events carry the relay's bytes). What the calls report is checked
// against the reply bytes they were given: a call succeeds only on a
// version 0 reply with code 90, a relayed bind reports the relay's
// listening address (the relay's own when the reply names 0.0.0.0), and an
// accepted peer is the one the second reply names.
//
// Input: one flags byte (bit 0: the BIND sequence after a CONNECT), then
// the script.
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/fake_net.h"
#include "platform/sock.h"
#include "sockgate/ops.h"
#include "sockgate/state.h"

namespace {

const uint32_t kRelay = htonl(0x7F000009);  // 127.0.0.9, SOCKS_SERVER

sockaddr_in inet(uint32_t host_order, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host_order);
    a.sin_port = htons(port);
    return a;
}

// The reply at offset `at` of what fd received: true when it grants.
bool granted(int fd, size_t at, uint32_t* addr, uint16_t* port) {
    const auto& got = fakenet::received(fd);
    if (got.size() < at + 8) return false;
    std::memcpy(port, &got[at + 2], 2);
    std::memcpy(addr, &got[at + 4], 4);
    return got[at] == 0 && got[at + 1] == 90;
}

char g_etc[] = "/tmp/ntk_fuzz_socks_XXXXXX";

void remove_etc() {
    for (const char* f : {"/hosts", "/services", "/socks.cfg"}) ::unlink((std::string(g_etc) + f).c_str());
    ::rmdir(g_etc);
}

void init_once() {
    if (::mkdtemp(g_etc) == nullptr) std::abort();
    std::atexit(remove_etc);
    const std::string etc = g_etc;
    std::ofstream(etc + "/hosts") << "127.0.0.1 localhost\n";
    std::ofstream(etc + "/services") << "socks 1080/tcp\n";
    std::ofstream(etc + "/socks.cfg") << "sockd 0.0.0.0 0.0.0.0\n";
    ::setenv("ETC", etc.c_str(), 1);
    ::setenv("HOSTNAME", "localhost", 1);
    ::setenv("USER", "fuzz", 1);
    ::setenv("SOCKS_SERVER", "127.0.0.9", 1);
    ::unsetenv("SOCKS_NS");
    ::unsetenv("SOCKS_DOMAIN");
    // Any lookup the set-up makes meets a silent scripted network.
    fakenet::start(nullptr, 0, inet(0x7F000001, 53));
    sockgate::SOCKSinit();
    fakenet::reset();
    sockgate::socks_state.wait_count = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (init_once(), true);
    (void)ready;
    if (size < 1 || size > 4096) return 0;
    const bool bind_sequence = data[0] & 1;
    fakenet::start(data + 1, size - 1, inet(0x7F000009, 1080));

    const sockaddr_in dst = inet(0x0A010203, 21);
    const int c = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    const int rc = sockgate::Rconnect(c, reinterpret_cast<const sockaddr*>(&dst), sizeof dst);
    uint32_t addr = 0;
    uint16_t port = 0;
    if (rc == 0 && !granted(c, 0, &addr, &port)) std::abort();

    if (bind_sequence && rc == 0) {
        const int d = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in any = inet(0, 0);
        if (sockgate::Rbind(d, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
            !sockgate::last_was_direct()) {
            if (!granted(d, 0, &addr, &port)) std::abort();
            sockaddr_in where{};
            int len = sizeof where;
            if (sockgate::Rgetsockname(d, reinterpret_cast<sockaddr*>(&where), &len) != 0) std::abort();
            if (where.sin_addr.s_addr != (addr != 0 ? addr : kRelay) || where.sin_port != port) std::abort();
            if (sockgate::Rlisten(d, 1) == 0) {
                sockaddr_in peer{};
                int plen = sizeof peer;
                if (sockgate::Raccept(d, reinterpret_cast<sockaddr*>(&peer), &plen) >= 0) {
                    if (!granted(d, 8, &addr, &port)) std::abort();
                    if (peer.sin_addr.s_addr != addr || peer.sin_port != port) std::abort();
                }
            }
        }
        sockcore::sock_close(d);
    }
    sockcore::sock_close(c);
    fakenet::reset();
    return 0;
}
