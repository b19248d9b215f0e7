// The one place raw POSIX I/O is reached. Production code outside platform/
// calls through `sys_ops` (a check in the test suite, raw_calls, holds it to
// that), so tests can swap single entries to inject EINTR, short transfers,
// a full disk or refused connections.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
    // Files. open always adds O_CLOEXEC.
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*access)(const char* path, int how);
    int (*chmod)(const char* path, mode_t mode);
    int (*statfs)(const char* path, struct statfs* st);
    off_t (*lseek)(int fd, off_t off, int whence);
    ssize_t (*pread)(int fd, void* buf, size_t len, off_t off);
    int (*ftruncate)(int fd, off_t len);
    // fcntl with an int argument (ignored by the commands that take none).
    int (*fcntl)(int fd, int cmd, int arg);
    // posix_fadvise: returns 0 or the error number (it does not set errno).
    int (*fadvise)(int fd, off_t off, off_t len, int advice);
    // The kernel's copies: pipes, sendfile(2), splice(2).
    int (*pipe2)(int fds[2], int flags);
    int (*socketpair)(int domain, int type, int protocol, int fds[2]);
    ssize_t (*sendfile)(int out_fd, int in_fd, off_t* off, size_t len);
    ssize_t (*splice)(int in_fd, loff_t* in_off, int out_fd, loff_t* out_off, size_t len, unsigned flags);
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
