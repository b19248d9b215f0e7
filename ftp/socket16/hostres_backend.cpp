// The resolver's socket calls in ftp's build: the socket access layer, with
// its plain BSD error numbers.
#include "ftp/socket16/sockets.h"
#include "hostres/sockapi.h"

namespace hostres::net {

int socket(int family, int type, int protocol) { return sock16::socket(family, type, protocol); }
int connect(int s, const sockaddr* addr, int len) { return sock16::connect(s, addr, len); }
int send(int s, const void* buf, int len, int flags) { return sock16::send(s, buf, len, flags); }
int recv(int s, void* buf, int len, int flags) { return sock16::recv(s, buf, len, flags); }
int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen) {
    return sock16::sendto(s, buf, len, flags, to, tolen);
}
int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return sock16::recvfrom(s, buf, len, flags, from, fromlen);
}
int sock_close(int s) { return sock16::sock_close(s); }
int sock_error() { return sock16::tcperrno(); }
void sock_set_error(int err) { sock16::set_tcperrno(err); }
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms) {
    return sock16::select(descriptors, nread, nwrite, nexcept, timeout_ms);
}

}  // namespace hostres::net
