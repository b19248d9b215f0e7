// The one place raw POSIX I/O is reached. Every wrapper in platform/ and the
// ftp socket layer calls through `sys_ops`, so tests can swap single entries
// to inject EINTR, short transfers or refused connections.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>

namespace ntk {

struct SysOps {
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const sockaddr* addr, socklen_t len);
    int (*bind)(int fd, const sockaddr* addr, socklen_t len);
    int (*listen)(int fd, int backlog);
    int (*accept)(int fd, sockaddr* addr, socklen_t* len);
    int (*getsockname)(int fd, sockaddr* addr, socklen_t* len);
    int (*getpeername)(int fd, sockaddr* addr, socklen_t* len);
    int (*setsockopt)(int fd, int level, int name, const void* val, socklen_t len);
    int (*getsockopt)(int fd, int level, int name, void* val, socklen_t* len);
    ssize_t (*send)(int fd, const void* buf, size_t len, int flags);
    ssize_t (*recv)(int fd, void* buf, size_t len, int flags);
    ssize_t (*sendto)(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t tolen);
    ssize_t (*recvfrom)(int fd, void* buf, size_t len, int flags, sockaddr* from, socklen_t* fromlen);
    int (*shutdown)(int fd, int how);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t len);
    ssize_t (*write)(int fd, const void* buf, size_t len);
    int (*poll)(pollfd* fds, nfds_t n, int timeout_ms);
    ssize_t (*writev)(int fd, const iovec* iov, int iovcnt);
    ssize_t (*sendmsg)(int fd, const msghdr* msg, int flags);
};

// The table in use; starts as the real system calls.
extern SysOps sys_ops;
// The real system calls, for restoring after a test.
extern const SysOps sys_ops_real;

// Retry a call that failed with EINTR. Never used for close(): on Linux the
// descriptor is gone even when close reports EINTR.
template <typename F>
auto sys_retry(F f) -> decltype(f()) {
    decltype(f()) r;
    do {
        r = f();
    } while (r == -1 && errno == EINTR);
    return r;
}

// Write all of buf (loops over short writes and EINTR). Returns len, or -1.
ssize_t sys_write_all(int fd, const void* buf, size_t len);

// Step a gather list past the done bytes a writev/sendmsg took: whole
// entries are dropped, a partly taken one is shortened in place.
void iov_advance(iovec*& iov, int& cnt, size_t done);

}  // namespace ntk
