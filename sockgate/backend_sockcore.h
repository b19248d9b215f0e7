// Back end of the shared library: sockcore sockets (errors 10000 + BSD
// errno, sock_perror) and the resolver of libhostres.
#pragma once

#include "hostres/hostres.h"
#include "platform/sock.h"

#include <netinet/in.h>

#include <cstdint>

namespace sgapi {

using hostent_t = hostres::hostent;

// Supplies the sgapi names as inline wrappers over sockcore and the resolver, so several source
// files can include them without duplicate definitions. The error numbers are compile-time
// constants, which lets them serve as case labels. A source file takes either this header or
// backend.h: res_state has a deduced return type here, which conflicts with the type declared
// there.
inline constexpr int kErrInProgress = sockcore::SOCK_EINPROGRESS;
inline constexpr int kErrAlready = sockcore::SOCK_EALREADY;
inline constexpr int kErrIsConn = sockcore::SOCK_EISCONN;
inline constexpr int kErrTimedOut = sockcore::SOCK_ETIMEDOUT;
inline constexpr int kErrRefused = sockcore::SOCK_ECONNREFUSED;
inline constexpr int kErrReset = sockcore::SOCK_ECONNRESET;
inline constexpr int kErrFault = sockcore::SOCK_EFAULT;

inline int connect(int s, const sockaddr* a, int len) { return sockcore::connect(s, a, len); }
inline int bind(int s, const sockaddr* a, int len) { return sockcore::bind(s, a, len); }
inline int listen(int s, int backlog) { return sockcore::listen(s, backlog); }
inline int accept(int s, sockaddr* a, int* len) { return sockcore::accept(s, a, len); }
inline int getsockname(int s, sockaddr* a, int* len) { return sockcore::getsockname(s, a, len); }
// The wrapper has no flags parameter; send and recv both pass 0, which asks for plain
// blocking-mode-dependent transfers.
inline int send(int s, const void* p, int n) { return sockcore::send(s, p, n, 0); }
inline int recv(int s, void* p, int n) { return sockcore::recv(s, p, n, 0); }

// 1 when s is readable (or writable), 0 on time-out, -1 on error;
// timeout_ms -1 waits for ever.
inline int wait_ready(int s, bool for_write, long timeout_ms) {
    // The list has one entry, held in a local because the select call can change it.
    int d = s;
    // The three counts split the list into sets by position, so moving the 1 from the first to the
    // second count turns a wait for reading into one for writing.
    int r = for_write ? sockcore::sock_select_list(&d, 0, 1, 0, timeout_ms)
                      : sockcore::sock_select_list(&d, 1, 0, 0, timeout_ms);
    // A positive count with a changed entry is reported as an error, while 0 for a time-out and
    // negative results pass through unchanged.
    if (r > 0 && d != s) return -1;
    return r;
}

inline int error() { return sockcore::sock_error(); }
inline void set_error(int e) { sockcore::sock_set_error(e); }
inline void report(const char* text) { sockcore::sock_perror(text); }

inline hostent_t* gethostbyname(const char* name) { return GETHOSTBYNAME(name); }
inline hostres::netent* getnetbyname(const char* name) { return GETNETBYNAME(name); }
inline hostres::servent* getservbyname(const char* name, const char* proto) {
    return GETSERVBYNAME(name, proto);
}
inline uint32_t inet_addr(const char* text) { return INET_ADDR(text); }
inline int res_init() { return RES_INIT(); }
inline int h_error() { return TCP_H_ERRNO(); }
// The reference return matters: callers that change resolver options must reach the resolver's own
// state, and plain auto would hand them a copy.
inline auto& res_state() { return _RES; }

}  // namespace sgapi
