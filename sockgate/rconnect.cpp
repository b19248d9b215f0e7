// Rconnect, Rbind, Rlisten, Raccept, Rgetsockname: direct calls or the
// SOCKS v4 CONNECT and BIND exchanges (one relay connection per socket).
#include "sockgate/ops.h"

#include "sockgate/report.h"
#include "sockgate/send_get.h"
#include "sockgate/state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sockgate {

namespace {

// An IPv4 destination, or false for other families (which go direct).
bool inet_dest(const sockaddr* addr, int len, sockaddr_in& out) {
    if (!addr || len < static_cast<int>(sizeof(sockaddr_in)) || addr->sa_family != AF_INET)
        return false;
    std::memcpy(&out, addr, sizeof out);
    return true;
}

void copy_out(const sockaddr_in& a, sockaddr* addr, int len) {
    if (!addr || len <= 0) return;
    // A negative length cast to size_t would become huge and defeat the min, hence the test above;
    // a short caller buffer gets a truncated address.
    std::memcpy(addr, &a, std::min<size_t>(static_cast<size_t>(len), sizeof a));
}

int refuse() {
    sgapi::set_error(sgapi::err.refused);
    return -1;
}

// Finishes a connect to the relay on a socket that does not block: up to
// the exchange's wait budget in 100 ms steps.
int finish_nonblocking(int s, const sockaddr_in& relay) {
    const SocksState& st = socks_state;
    // With the default 15000 ms and 4 waits this is 60000 ms, so at most 600 rounds.
    long budget = static_cast<long>(st.wait_ms) * st.wait_count;
    for (long waited = 0; waited < budget; waited += 100) {
        sgapi::wait_ready(s, true, 100);
        // The wait's result is not looked at; calling connect again is the probe. A pending
        // attempt fails with already or in_progress and the loop goes on, an established one gives
        // 0 or is_conn, and other errors end it.
        if (sgapi::connect(s, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) == 0) return 0;
        int e = sgapi::error();
        if (e == sgapi::err.is_conn) return 0;
        if (e != sgapi::err.already && e != sgapi::err.in_progress) return -1;
    }
    return -1;
}

}  // namespace

int relay_connect(int s, const sockaddr_in& dst, std::string_view list, sockaddr_in* used) {
    sockaddr_in relay{};
    const int reached = connect_sockd(s, list, relay);
    if (used) *used = relay;   // the one tried last, when none answered
    if (reached < 0) {
        if (sgapi::error() == sgapi::err.in_progress)
            std::fputs("non-blocking connect() not yet supported\n", stderr);
        return -1;
    }
    SocksMsg msg{.addr = dst.sin_addr.s_addr, .port = dst.sin_port, .version = kSocksVersion,
                 .code = kCmdConnect};
    if (socksC_proto(s, msg) < 0) return -1;
    if (int e = check_result(msg, sgapi::err.refused)) {
        sgapi::set_error(e);
        return -1;
    }
    socks_state.last_conn.store(pack_dest(dst.sin_addr.s_addr, dst.sin_port));
    return 0;
}

int relay_bind(int s, const sockaddr_in& last, std::string_view list, sockaddr_in& where,
               sockaddr_in* used) {
    SocksState& st = socks_state;
    sockaddr_in relay{};
    const int reached = connect_sockd(s, list, relay);
    if (used) *used = relay;   // the one tried last, when none answered
    if (reached < 0) {
        if (sgapi::error() != sgapi::err.in_progress || finish_nonblocking(s, relay) < 0)
            return refuse();
    }
    SocksMsg msg{.addr = last.sin_addr.s_addr, .port = last.sin_port, .version = kSocksVersion,
                 .code = kCmdBind};
    if (socksC_proto(s, msg) < 0) return -1;
    where = sockaddr_in{};
    where.sin_family = AF_INET;
    where.sin_port = msg.port;
    where.sin_addr.s_addr = msg.addr != 0 ? msg.addr : relay.sin_addr.s_addr;
    {
        std::lock_guard g(st.cursin_lock);
        st.cursin = where;
    }
    if (int e = check_result(msg, sgapi::err.refused)) {
        sgapi::set_error(e);
        return -1;
    }
    return 0;
}

int relay_accept(int s, sockaddr_in& peer) {
    // The relay's second reply arrives once the peer has connected; like
    // accept() this waits for as long as that takes.
    int r = sgapi::wait_ready(s, false, -1);
    if (r <= 0) return -1;
    SocksMsg msg;
    if (GetDst(s, msg) < 0) return -1;
    if (int e = check_result(msg, sgapi::err.refused)) {
        sgapi::set_error(e);
        return -1;
    }
    peer = sockaddr_in{};
    peer.sin_family = AF_INET;
    peer.sin_port = msg.port;
    peer.sin_addr.s_addr = msg.addr;
    return 0;
}

namespace {

// An IPv6 destination: SOCKS v4 carries IPv4 addresses only, so where the
// rules would relay it the connect is refused, with the reason, instead of
// going direct past the relay. Loopback and the unspecified address are
// direct, as for IPv4.
int connect_ipv6(int s, const sockaddr* addr, int len) {
    if (len < static_cast<int>(sizeof(sockaddr_in6))) return sgapi::connect(s, addr, len);
    sockaddr_in6 dst{};
    std::memcpy(&dst, addr, sizeof dst);
    if (IN6_IS_ADDR_LOOPBACK(&dst.sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&dst.sin6_addr))
        return sgapi::connect(s, addr, len);
    Decision d = check_cconf_no_ipv4(dst.sin6_port);
    if (d.action == Action::direct) return sgapi::connect(s, addr, len);
    report_ipv6_refused("connect", dst, d);
    return refuse();
}

}  // namespace

int Rconnect(int s, const sockaddr* addr, int len) {
    ensure_init();
    SocksState& st = socks_state;
    sockaddr_in dst{};
    if (addr && addr->sa_family == AF_INET6) return connect_ipv6(s, addr, len);
    if (!inet_dest(addr, len, dst)) return sgapi::connect(s, addr, len);
    Decision d = check_cconf(st.me, dst);
    if (d.action == Action::deny) {
        report_decision("connect", dst, d, nullptr);
        return refuse();
    }
    st.direct.store(d.action == Action::direct ? 1 : 0);
    if (d.action == Action::direct) {
        report_decision("connect", dst, d, nullptr);
        int r = sgapi::connect(s, addr, len);
        if (r == 0) st.last_conn.store(pack_dest(dst.sin_addr.s_addr, dst.sin_port));
        return r;
    }
    sockaddr_in relay{};
    int r = relay_connect(s, dst, d.serverlist, &relay);
    if (r == 0) report_decision("connect", dst, d, &relay);
    else report_relay_failure("connect", dst, d, relay);
    return r;
}

int Rbind(int s, const sockaddr* addr, int len) {
    ensure_init();
    SocksState& st = socks_state;
    sockaddr_in last = unpack_dest(st.last_conn.load());
    Decision d = check_cconf(st.me, last);
    if (d.action == Action::deny) {
        report_decision("bind", last, d, nullptr);
        return refuse();
    }
    st.direct.store(d.action == Action::direct ? 1 : 0);
    if (d.action == Action::direct) return sgapi::bind(s, addr, len);
    sockaddr_in where{};
    sockaddr_in relay{};
    int r = relay_bind(s, last, d.serverlist, where, &relay);
    if (r == 0) report_decision("bind", last, d, &relay);
    else report_relay_failure("bind", last, d, relay);
    return r;
}

bool last_was_direct() { return socks_state.direct.load() != 0; }

int Rlisten(int s, int backlog) {
    ensure_init();
    if (socks_state.direct.load()) return sgapi::listen(s, backlog);
    return 0;   // the relay listens for us
}

int Rgetsockname(int s, sockaddr* addr, int* len) {
    ensure_init();
    SocksState& st = socks_state;
    if (st.direct.load()) return sgapi::getsockname(s, addr, len);
    if (!addr || !len || *len < 0) {
        sgapi::set_error(sgapi::err.fault);
        return -1;
    }
    sockaddr_in where;
    {
        std::lock_guard g(st.cursin_lock);
        where = st.cursin;
    }
    // At most *len bytes are copied but the full size is reported, so a caller passing 8 gets 8
    // bytes and reads back 16, which shows the truncation.
    copy_out(where, addr, *len);
    *len = sizeof where;
    return 0;
}

// When relayed, this hands back s itself, so the listening and the accepted descriptor are the
// same number and closing one closes both.
int Raccept(int s, sockaddr* addr, int* len) {
    ensure_init();
    if (socks_state.direct.load()) return sgapi::accept(s, addr, len);
    sockaddr_in peer{};
    if (relay_accept(s, peer) < 0) return -1;
    if (len) copy_out(peer, addr, *len);
    return s;   // the relayed connection is this socket
}

}  // namespace sockgate
