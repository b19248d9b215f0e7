// Host socket service used by telnet, hostres and sockgate: BSD calls over
// IPv4 whose failures leave 10000 + the BSD errno in a per-thread error
// number. Linux errno values are translated through one table.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "platform/bsd_errno.h"

namespace sockcore {

// Error numbers callers compare against: 10000 + the BSD number of the
// Linux errno, from the one table (platform/bsd_errno.h).
enum : int {
    SOCK_EINTR = ntk::bsd_errno::socket_error(EINTR),
    SOCK_EBADF = ntk::bsd_errno::socket_error(EBADF),
    SOCK_EFAULT = ntk::bsd_errno::socket_error(EFAULT),
    SOCK_EINVAL = ntk::bsd_errno::socket_error(EINVAL),
    SOCK_EPIPE = ntk::bsd_errno::socket_error(EPIPE),
    SOCK_EWOULDBLOCK = ntk::bsd_errno::socket_error(EAGAIN),
    SOCK_EINPROGRESS = ntk::bsd_errno::socket_error(EINPROGRESS),
    SOCK_EALREADY = ntk::bsd_errno::socket_error(EALREADY),
    SOCK_ENOTSOCK = ntk::bsd_errno::socket_error(ENOTSOCK),
    SOCK_EMSGSIZE = ntk::bsd_errno::socket_error(EMSGSIZE),
    SOCK_EAFNOSUPPORT = ntk::bsd_errno::socket_error(EAFNOSUPPORT),
    SOCK_EADDRINUSE = ntk::bsd_errno::socket_error(EADDRINUSE),
    SOCK_EADDRNOTAVAIL = ntk::bsd_errno::socket_error(EADDRNOTAVAIL),
    SOCK_ENETDOWN = ntk::bsd_errno::socket_error(ENETDOWN),
    SOCK_ENETUNREACH = ntk::bsd_errno::socket_error(ENETUNREACH),
    SOCK_ECONNABORTED = ntk::bsd_errno::socket_error(ECONNABORTED),
    SOCK_ECONNRESET = ntk::bsd_errno::socket_error(ECONNRESET),
    SOCK_ENOBUFS = ntk::bsd_errno::socket_error(ENOBUFS),
    SOCK_EISCONN = ntk::bsd_errno::socket_error(EISCONN),
    SOCK_ENOTCONN = ntk::bsd_errno::socket_error(ENOTCONN),
    SOCK_ESHUTDOWN = ntk::bsd_errno::socket_error(ESHUTDOWN),
    SOCK_ETIMEDOUT = ntk::bsd_errno::socket_error(ETIMEDOUT),
    SOCK_ECONNREFUSED = ntk::bsd_errno::socket_error(ECONNREFUSED),
    SOCK_EHOSTDOWN = ntk::bsd_errno::socket_error(EHOSTDOWN),
    SOCK_EHOSTUNREACH = ntk::bsd_errno::socket_error(EHOSTUNREACH),
};

// BSD errno for a Linux errno (platform/bsd_errno.h): 0 for 0, 5 (EIO)
// when the table has none.
int bsd_errno_from_linux(int linux_errno);
// Linux errno for a BSD errno; 0 when there is none.
int linux_errno_from_bsd(int bsd_errno);

// BSD calls. Results as the BSD calls; -1 on failure with sock_error() set.
// Descriptors are opened close-on-exec; sends never raise SIGPIPE; EINTR is
// retried (except for connect, which is completed with poll).
int socket(int family, int type, int protocol);
int connect(int s, const sockaddr* addr, int len);
int bind(int s, const sockaddr* addr, int len);
int listen(int s, int backlog);
int accept(int s, sockaddr* addr, int* len);
int getsockname(int s, sockaddr* addr, int* len);
int getpeername(int s, sockaddr* addr, int* len);
int setsockopt(int s, int level, int name, const void* val, int len);
// SO_ERROR reads back as a socket error number (10000 + BSD errno).
int getsockopt(int s, int level, int name, void* val, int* len);
int send(int s, const void* buf, int len, int flags);   // flags 1 = urgent (MSG_OOB)
int recv(int s, void* buf, int len, int flags);
int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen);
int shutdown(int s, int how);
// Sets of descriptors for select(); bounded to FD_SETSIZE.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout);
int ioctl_nonblocking(int s, bool on);
// This host's primary IPv4 address in host byte order: the first configured
// non-loopback interface address, else 127.0.0.1.
uint32_t gethostid();

// Host-specific calls.
int sock_startup();
int sock_error();
int sock_close(int s);
void sock_perror(const char* text);
void sock_set_error(int err);
// descriptors[0..nread) are tested for reading, the next nwrite for writing,
// the next nexcept for exceptions. Ready entries keep their value, others
// become -1. Returns the number ready, 0 on time-out (timeout_ms -1 waits
// for ever), -1 on error.
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms);

// Text of a socket error number (the 10000-based numbers).
const char* sock_strerror(int err);

}  // namespace sockcore
