// Back end of ftp's build of the SOCKS code: the socket access layer (plain
// BSD error numbers, kept per thread) and ftp's own build of the resolver
// (its functions in namespace hostres; the upper-case exports belong to the
// shared library only).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>

#include "ftp/socket16/sockets.h"
#include "hostres/hostres.h"
#include "hostres/internal.h"

namespace sgapi {

using hostent_t = hostres::hostent;

inline constexpr int kErrInProgress = sock16::BSD_EINPROGRESS;
inline constexpr int kErrAlready = sock16::BSD_EALREADY;
inline constexpr int kErrIsConn = sock16::BSD_EISCONN;
inline constexpr int kErrTimedOut = sock16::BSD_ETIMEDOUT;
inline constexpr int kErrRefused = sock16::BSD_ECONNREFUSED;
inline constexpr int kErrReset = sock16::BSD_ECONNRESET;
inline constexpr int kErrFault = sock16::BSD_EFAULT;

inline int connect(int s, const sockaddr* a, int len) { return sock16::connect(s, a, len); }
inline int bind(int s, const sockaddr* a, int len) { return sock16::bind(s, a, len); }
inline int listen(int s, int backlog) { return sock16::listen(s, backlog); }
inline int accept(int s, sockaddr* a, int* len) { return sock16::accept(s, a, len); }
inline int getsockname(int s, sockaddr* a, int* len) { return sock16::getsockname(s, a, len); }
inline int send(int s, const void* p, int n) { return sock16::send(s, p, n, 0); }
inline int recv(int s, void* p, int n) { return sock16::recv(s, p, n, 0); }

// 1 when s is readable (or writable), 0 on time-out, -1 on error;
// timeout_ms -1 waits for ever.
inline int wait_ready(int s, bool for_write, long timeout_ms) {
    int d = s;
    int r = for_write ? sock16::select(&d, 0, 1, 0, timeout_ms) : sock16::select(&d, 1, 0, 0, timeout_ms);
    if (r > 0 && d != s) return -1;
    return r;
}

inline int error() { return sock16::tcperrno(); }
inline void set_error(int e) { sock16::set_tcperrno(e); }
// The C library's error printer, for the layer's error number.
inline void report(const char* text) {
    std::fprintf(stderr, "%s: %s\n", text, sock16::bsd_strerror(sock16::tcperrno()));
}

inline hostent_t* gethostbyname(const char* name) { return hostres::gethostbyname(name); }
inline hostres::netent* getnetbyname(const char* name) { return hostres::getnetbyname(name); }
inline hostres::servent* getservbyname(const char* name, const char* proto) {
    return hostres::getservbyname(name, proto);
}
inline uint32_t inet_addr(const char* text) { return hostres::inet_addr(text); }
inline int res_init() { return hostres::res_init(); }
// One process-wide lookup error in this build.
inline int h_error() { return H_ERRNO; }
inline auto& res_state() { return _RES; }

}  // namespace sgapi
