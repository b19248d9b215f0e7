// The resolver and SOCKS code as built for one program or the other. The
// behavioural tests are compiled twice: against ftp's builds over its
// socket layer (BT_STATIC_COPY) and against the shared libraries over
// the host socket service. What differs between the two builds is stated
// here, once.
#pragma once

#include "hostres/hostres.h"
#include "sockgate/ops.h"

#ifdef BT_STATIC_COPY
#include "ftp/socket16/sockets.h"
#include "hostres/static_copy.h"
#else
#include "platform/sock.h"
#endif

namespace bt {

#ifdef BT_STATIC_COPY
inline constexpr const char* kName = "ftp";
inline constexpr int kErrBase = 0;               // plain BSD numbers
inline constexpr bool kProcessWide = true;       // one set of results
inline constexpr bool kHostsMissSetsErrno = true;

inline int tcp() { return sock16::socket(AF_INET, SOCK_STREAM, 0); }
inline int send(int s, const void* p, int n) { return sock16::send(s, p, n, 0); }
inline int recv(int s, void* p, int n) { return sock16::recv(s, p, n, 0); }
inline int close(int s) { return sock16::sock_close(s); }
inline int error() { return sock16::tcperrno(); }
inline int open_sockets() { return sock16::tracked_socket_count(); }

inline hostres::hostent* gethostbyname(const char* n) { return hostres::gethostbyname(n); }
inline hostres::hostent* gethostbyaddr(const char* a, int l, int t) { return hostres::gethostbyaddr(a, l, t); }
inline hostres::hostent* gethtbyname(const char* n) { return hostres::_gethtbyname(n); }
inline hostres::servent* getservbyname(const char* n, const char* p) { return hostres::getservbyname(n, p); }
inline hostres::netent* getnetbyname(const char* n) { return hostres::getnetbyname(n); }
inline int res_init() { return hostres::res_init(); }
inline int res_mkquery(const char* name, uint8_t* buf, int len) {
    return hostres::res_mkquery(0, name, 1, 1, nullptr, 0, nullptr, buf, len);
}
inline int res_send(const uint8_t* q, int n, uint8_t* a, int len) { return hostres::res_send(q, n, a, len); }
#else
inline constexpr const char* kName = "shared";
inline constexpr int kErrBase = 10000;           // 10000 + the BSD number
inline constexpr bool kProcessWide = false;      // results per thread
inline constexpr bool kHostsMissSetsErrno = false;

inline int tcp() { return sockcore::socket(AF_INET, SOCK_STREAM, 0); }
inline int send(int s, const void* p, int n) { return sockcore::send(s, p, n, 0); }
inline int recv(int s, void* p, int n) { return sockcore::recv(s, p, n, 0); }
inline int close(int s) { return sockcore::sock_close(s); }
inline int error() { return sockcore::sock_error(); }
inline int open_sockets() { return 0; }  // the host service keeps no list

inline hostres::hostent* gethostbyname(const char* n) { return GETHOSTBYNAME(n); }
inline hostres::hostent* gethostbyaddr(const char* a, int l, int t) { return GETHOSTBYADDR(a, l, t); }
inline hostres::hostent* gethtbyname(const char* n) { return _GETHTBYNAME(n); }
inline hostres::servent* getservbyname(const char* n, const char* p) { return GETSERVBYNAME(n, p); }
inline hostres::netent* getnetbyname(const char* n) { return GETNETBYNAME(n); }
inline int res_init() { return RES_INIT(); }
inline int res_mkquery(const char* name, uint8_t* buf, int len) {
    return RES_MKQUERY(0, name, 1, 1, nullptr, 0, nullptr, buf, len);
}
inline int res_send(const uint8_t* q, int n, uint8_t* a, int len) { return RES_SEND(q, n, a, len); }
#endif

}  // namespace bt
