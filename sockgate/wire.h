// SOCKS v4 messages as bytes.
//
//   request:  +----+----+----+----+----+----+----+----+----+....+----+
//             | VN | CD | DSTPORT |      DSTIP        | USERID  |NUL |
//             +----+----+----+----+----+----+----+----+----+....+----+
//   reply:    | VN | CD | DSTPORT |      DSTIP        |
//
// VN is 4 in a request and 0 in a reply; CD is 1 CONNECT or 2 BIND in a
// request and the result in a reply (90 granted, 91-93 refused).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sockgate {

enum : uint8_t { kSocksVersion = 4, kCmdConnect = 1, kCmdBind = 2 };
enum : uint8_t { kGranted = 90, kRejected = 91, kNoIdentd = 92, kIdentMismatch = 93 };

inline constexpr size_t kHeaderLen = 8;
inline constexpr size_t kReplyLen = 8;

// The fixed part of a request or a reply (address and port network order).
struct SocksMsg {
    uint32_t addr = 0;
    uint16_t port = 0;
    uint8_t version = 0;
    uint8_t code = 0;
};

// Writes the 8-byte header; false when out is too small.
bool put_request(std::span<uint8_t> out, uint8_t command, uint16_t port, uint32_t addr);
// The user id and its NUL; returns the bytes written, 0 when out is too
// small. The id is cut at its first NUL and at max_user bytes.
size_t put_user(std::span<uint8_t> out, std::string_view user, size_t max_user);
// Reads an 8-byte reply.
SocksMsg get_reply(std::span<const uint8_t, kReplyLen> in);
// 0 when the reply is a version 0 reply granting the request, else the
// refusal error number.
int check_result(const SocksMsg& reply, int refused_error);

}  // namespace sockgate
