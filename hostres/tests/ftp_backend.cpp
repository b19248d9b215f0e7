// A socket back end for the ftp copy of the resolver, built on the host
// socket service, with plain BSD error numbers as ftp's own layer gives.
#include "hostres/backend.h"
#include "platform/sock.h"

namespace hostres {

constexpr Variant variant = kStaticVariant;

namespace net {

namespace {
int plain(int e) { return e >= 10000 ? e - 10000 : e; }
}  // namespace

int socket(int family, int type, int protocol) { return sockcore::socket(family, type, protocol); }
int connect(int s, const sockaddr* addr, int len) { return sockcore::connect(s, addr, len); }
int send(int s, const void* buf, int len, int flags) { return sockcore::send(s, buf, len, flags); }
int recv(int s, void* buf, int len, int flags) { return sockcore::recv(s, buf, len, flags); }
int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen) {
    return sockcore::sendto(s, buf, len, flags, to, tolen);
}
int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return sockcore::recvfrom(s, buf, len, flags, from, fromlen);
}
int sock_close(int s) { return sockcore::sock_close(s); }
int sock_error() { return plain(sockcore::sock_error()); }
void sock_set_error(int err) { sockcore::sock_set_error(err); }
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms) {
    return sockcore::sock_select_list(descriptors, nread, nwrite, nexcept, timeout_ms);
}
// As ftp's layer: a blocking connect.
bool connect_within(int s, const sockaddr_in& server, long) {
    return sockcore::connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0;
}

}  // namespace net

}  // namespace hostres
