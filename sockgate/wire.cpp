#include "sockgate/wire.h"

#include <cstring>

namespace sockgate {

bool put_request(std::span<uint8_t> out, uint8_t command, uint16_t port, uint32_t addr) {
    if (out.size() < kHeaderLen) return false;
    out[0] = kSocksVersion;
    out[1] = command;
    std::memcpy(&out[2], &port, 2);   // both already in network order
    std::memcpy(&out[4], &addr, 4);
    return true;
}

size_t put_user(std::span<uint8_t> out, std::string_view user, size_t max_user) {
    if (auto nul = user.find('\0'); nul != std::string_view::npos) user = user.substr(0, nul);
    if (user.size() > max_user) user = user.substr(0, max_user);
    if (out.size() < user.size() + 1) return 0;
    std::memcpy(out.data(), user.data(), user.size());
    out[user.size()] = 0;
    return user.size() + 1;
}

SocksMsg get_reply(std::span<const uint8_t, kReplyLen> in) {
    SocksMsg m;
    m.version = in[0];
    m.code = in[1];
    std::memcpy(&m.port, &in[2], 2);
    std::memcpy(&m.addr, &in[4], 4);
    return m;
}

// Only 90 grants: a service that is not a relay must not pass for one.
int check_result(const SocksMsg& reply, int refused_error) {
    // A reply's version is 0 (SOCKS 4 protocol, "reply" section); anything
    // else is not an answer to our request, however its code reads.
    return reply.version == 0 && reply.code == kGranted ? 0 : refused_error;
}

}  // namespace sockgate
