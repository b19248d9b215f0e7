// The back end of ftp's static copy of the resolver: the socket access
// layer, with its plain BSD error numbers.
#include "ftp/socket16/sockets.h"
#include "hostres/backend.h"

namespace hostres {

constexpr Variant variant = kStaticVariant;

namespace net {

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
// The layer has no non-blocking connect: the kernel's own limit applies.
bool connect_within(int s, const sockaddr_in& server, long) {
    return sock16::connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
}

}  // namespace net

}  // namespace hostres
