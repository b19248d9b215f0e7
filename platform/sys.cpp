#include "platform/sys.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>

namespace ntk {

namespace {
ssize_t real_send(int fd, const void* b, size_t n, int flags) { return ::send(fd, b, n, flags | MSG_NOSIGNAL); }
ssize_t real_sendto(int fd, const void* b, size_t n, int flags, const sockaddr* to, socklen_t tl) {
    return ::sendto(fd, b, n, flags | MSG_NOSIGNAL, to, tl);
}
ssize_t real_sendmsg(int fd, const msghdr* m, int flags) { return ::sendmsg(fd, m, flags | MSG_NOSIGNAL); }
int real_socket(int d, int t, int p) { return ::socket(d, t | SOCK_CLOEXEC, p); }
int real_accept(int fd, sockaddr* a, socklen_t* l) { return ::accept4(fd, a, l, SOCK_CLOEXEC); }
int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int real_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int real_stat(const char* path, struct stat* st) { return ::stat(path, st); }
int real_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int real_statfs(const char* path, struct statfs* st) { return ::statfs(path, st); }
int real_fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }
int real_pipe2(int fds[2], int flags) { return ::pipe2(fds, flags); }
}  // namespace

const SysOps sys_ops_real = {
    .socket = real_socket,
    .connect = ::connect,
    .bind = ::bind,
    .listen = ::listen,
    .accept = real_accept,
    .getsockname = ::getsockname,
    .getpeername = ::getpeername,
    .setsockopt = ::setsockopt,
    .getsockopt = ::getsockopt,
    .send = real_send,
    .recv = ::recv,
    .sendto = real_sendto,
    .recvfrom = ::recvfrom,
    .shutdown = ::shutdown,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .poll = ::poll,
    .writev = ::writev,
    .sendmsg = real_sendmsg,
    .open = real_open,
    .fstat = real_fstat,
    .stat = real_stat,
    .lstat = real_lstat,
    .unlink = ::unlink,
    .mkdir = ::mkdir,
    .access = ::access,
    .chmod = ::chmod,
    .statfs = real_statfs,
    .lseek = ::lseek,
    .pread = ::pread,
    .ftruncate = ::ftruncate,
    .fcntl = real_fcntl,
    .fadvise = ::posix_fadvise,
    .pipe2 = real_pipe2,
    .socketpair = ::socketpair,
    .sendfile = ::sendfile,
    .splice = ::splice,
};

SysOps sys_ops = sys_ops_real;

ssize_t sys_write_all(int fd, const void* buf, size_t len) {
    const char* p = static_cast<const char*>(buf);
    size_t left = len;
    while (left > 0) {
        ssize_t n = sys_ops.write(fd, p, left);
        if (n < 0) {
            // A write that reports EINTR took nothing, so p and left still hold and the same range
            // is offered again.
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(len);
}

void iov_advance(iovec*& iov, int& cnt, size_t done) {
    // With entries of 4 and 6 bytes and done = 7, the first is dropped, leaving 3, and the second
    // becomes its last 3 bytes. Empty entries at the front go too, even when done is 0.
    while (cnt > 0 && done >= iov->iov_len) {
        done -= iov->iov_len;
        ++iov;
        --cnt;
    }
    if (cnt > 0) {
        iov->iov_base = static_cast<char*>(iov->iov_base) + done;
        iov->iov_len -= done;
    }
}

}  // namespace ntk
