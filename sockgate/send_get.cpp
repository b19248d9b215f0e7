#include "sockgate/send_get.h"

#include "sockgate/backend.h"
#include "sockgate/state.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace sockgate {

namespace {

enum Dir { kSend, kRecv };

// Moves n bytes to or from the relay. Each wait for the socket is bounded;
// a relay that stays silent through all of them fails with a time-out.
// 0 done, -1 the wait failed (or timed out), -2 send/recv failed or the
// relay closed the connection.
int transfer(int s, Dir dir, uint8_t* p, size_t n) {
    const SocksState& st = socks_state;
    size_t done = 0;
    int idle = 0;
    while (done < n) {
        int r = sgapi::wait_ready(s, dir == kSend, st.wait_ms);
        if (r < 0) return -1;
        if (r == 0) {
            if (++idle >= st.wait_count) {
                sgapi::set_error(sgapi::err.timed_out);
                return -1;
            }
            continue;
        }
        int chunk = static_cast<int>(n - done);
        int got = dir == kSend ? sgapi::send(s, p + done, chunk) : sgapi::recv(s, p + done, chunk);
        if (got <= 0) {
            if (got == 0) sgapi::set_error(sgapi::err.reset);
            return -2;
        }
        done += static_cast<size_t>(got);
    }
    return 0;
}

int step(int r, const char* wait_text, const char* io_text) {
    if (r == 0) return 0;
    int e = sgapi::error();
    sgapi::report(r == -1 ? wait_text : io_text);
    sgapi::set_error(e);
    return -1;
}

// "name" or "name:port": the name, and the port in network order (the
// default when none is given). False for a port that is not 1-65535.
bool split_port(std::string_view entry, std::string_view& name, uint16_t& port) {
    name = entry;
    size_t colon = entry.rfind(':');
    if (colon == std::string_view::npos) return true;
    name = entry.substr(0, colon);
    std::string_view digits = entry.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned long v = std::stoul(std::string(digits));
    if (v == 0 || v > 65535) return false;
    port = htons(static_cast<uint16_t>(v));
    return true;
}

bool resolve_relay(const std::string& name, in_addr& out) {
    if (inet_aton(name.c_str(), &out) != 0 && name.find_first_not_of("0123456789.") == std::string::npos)
        return true;
    socks_names_init();
    if (first_address(sgapi::gethostbyname(name.c_str()), &out.s_addr)) return true;
    out.s_addr = sgapi::inet_addr(name.c_str());
    return out.s_addr != INADDR_NONE;
}

}  // namespace

int connect_sockd(int s, std::string_view list, sockaddr_in& relay) {
    socks_port_init();   // the relay's port may come from the services file
    relay = sockaddr_in{};
    relay.sin_family = AF_INET;
    relay.sin_port = socks_state.socks_port;
    int err = sgapi::err.refused;
    // The list is read through a view: the caller's text is never cut up,
    // so every later decision still sees every relay.
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        std::string_view name;
        relay.sin_port = socks_state.socks_port;
        if (!split_port(entry, name, relay.sin_port)) {
            err = sgapi::err.refused;
            continue;
        }
        if (name.empty() || name.size() > kMaxName) continue;
        if (!resolve_relay(std::string(name), relay.sin_addr)) {
            err = sgapi::err.refused;
            continue;
        }
        if (sgapi::connect(s, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) == 0) return 0;
        err = sgapi::error();
        if (err == sgapi::err.is_conn || err == sgapi::err.in_progress) break;
    }
    sgapi::set_error(err);
    return -1;
}

int socksC_proto(int s, SocksMsg& msg) {
    std::array<uint8_t, kHeaderLen> head{};
    put_request(head, msg.code, msg.port, msg.addr);
    if (step(transfer(s, kSend, head.data(), head.size()), "select in SendDst", "send in SendDst"))
        return -1;
    std::array<uint8_t, kMaxUser + 1> user{};
    size_t ulen = put_user(user, socks_state.socks_src_user, kMaxUser);
    if (step(transfer(s, kSend, user.data(), ulen), "select in send_src_user", "send in send_src_user"))
        return -1;
    return GetDst(s, msg);
}

int GetDst(int s, SocksMsg& msg) {
    std::array<uint8_t, kReplyLen> in{};
    if (step(transfer(s, kRecv, in.data(), in.size()), "select in GetDst", "recv in GetDst"))
        return -1;
    msg = get_reply(in);
    return 0;
}

}  // namespace sockgate
