// The shared library's back end: the host socket service.
#include "hostres/backend.h"

#include "platform/sock.h"

namespace hostres {

// Binds the resolver's socket layer to sockcore under the library's settings: the plain calls pass
// their arguments and results straight through, while connect_within combines several of them to
// put a time limit on a connect. The header's extern declaration gives this constant external
// linkage, which constexpr alone would not.
constexpr Variant variant = kLibraryVariant;

namespace net {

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
int sock_error() { return sockcore::sock_error(); }
void sock_set_error(int err) { sockcore::sock_set_error(err); }
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms) {
    return sockcore::sock_select_list(descriptors, nread, nwrite, nexcept, timeout_ms);
}

// A false return neither closes the socket nor puts it back in blocking mode.
bool connect_within(int s, const sockaddr_in& server, long timeout_ms) {
    const auto* addr = reinterpret_cast<const sockaddr*>(&server);
    if (sockcore::ioctl_nonblocking(s, true) < 0) return false;
    if (sockcore::connect(s, addr, sizeof server) < 0) {
        if (sockcore::sock_error() != sockcore::SOCK_EINPROGRESS) return false;
        int fds[1] = {s};
        // The one entry counts as a write descriptor, since a finished connect shows as writable.
        // With a limit of 0 or less a pending connect fails at once with err_timedout, 10060 here.
        const int r = timeout_ms > 0 ? sockcore::sock_select_list(fds, 0, 1, 0, timeout_ms) : 0;
        if (r <= 0) {
            if (r == 0) sockcore::sock_set_error(variant.err_timedout);
            return false;
        }
        // A failed connect also shows as writable, so SO_ERROR has to tell the two apart.
        int err = 0, len = sizeof err;
        if (sockcore::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return false;
        if (err != 0) {
            sockcore::sock_set_error(err);  // the service reports it as a socket error number
            return false;
        }
    }
    return sockcore::ioctl_nonblocking(s, false) == 0;
}

}  // namespace net

}  // namespace hostres
