// libsockgate.so.1: SOCKS v4 aware replacements for connect, bind, listen,
// accept, getsockname and gethostbyname. Each call decides from
// $ETC/socks.cfg and the SOCKS_SERVER, SOCKS_NS, SOCKS_DOMAIN variables
// whether the connection goes direct, through a relay, or is refused.
// Failures return -1 (or null) with the reason in the calling thread's
// socket error number (10000 + the BSD errno, sockcore::sock_error()).
#ifndef SOCKGATE_H
#define SOCKGATE_H

#include <sys/socket.h>

// The resolver library's host entry (hostres.h): hostres::hostent in C++,
// struct hostent in C.
#ifdef __cplusplus
namespace hostres {
struct hostent;
}
#define SOCKGATE_HOSTENT hostres::hostent
extern "C" {
#else
struct hostent;
#define SOCKGATE_HOSTENT struct hostent
#endif

// Exported by name and by ordinal (see SOCKGATE_ORDINALS).
int RACCEPT(int s, struct sockaddr* addr, int* len);             // ordinal 1
int RBIND(int s, const struct sockaddr* addr, int len);          // ordinal 2
int RCONNECT(int s, const struct sockaddr* addr, int len);       // ordinal 3
int RGETSOCKNAME(int s, struct sockaddr* addr, int* len);        // ordinal 4
int RLISTEN(int s, int backlog);                                 // ordinal 5
SOCKGATE_HOSTENT* RGETHOSTBYNAME(const char* name);              // ordinal 6

// Entry points by ordinal (index 1..6; 0 is null).
extern const void* const SOCKGATE_ORDINALS[7];

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // SOCKGATE_H
