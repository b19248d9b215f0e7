// The socket service over POSIX sockets. Every system call goes through
// ntk::sys_ops; a failure leaves 10000 + the BSD errno in the calling
// thread's error number.
#include "platform/sock.h"

#include "platform/bsd_errno.h"
#include "platform/sys.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace sockcore {

namespace {

// Successful calls leave this as it was, so it tells something only after a call has returned -1.
thread_local int t_error = 0;

// Linux errnos without a BSD counterpart, and a failure that left no
// errno, are reported as EIO.
int error_from_errno(int e) {
    return e == 0 ? 10000 + ntk::bsd_errno::kUnmapped : ntk::bsd_errno::socket_error(e);
}

// Record errno as the thread's socket error and return -1.
int fail() {
    // Call this straight after the failed call, before anything else can change errno.
    t_error = error_from_errno(errno);
    return -1;
}

// Takes both int and ssize_t results. Narrowing a byte count loses nothing, because the lengths
// passed in were ints themselves.
template <typename T>
int result(T r) {
    if (r < 0) return fail();
    return static_cast<int>(r);
}

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// poll() with EINTR retried against a deadline on the monotonic clock.
int poll_retry(pollfd* fds, nfds_t n, long timeout_ms) {
    // A deadline of -1 stands for no time limit.
    long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        int wait = -1;
        // The time left is worked out anew on each pass, so signals cannot stretch the wait: with
        // 1000 ms and an interruption after 400, the next poll gets about 600. The lower bound of
        // 0 matters because a negative value would make poll wait forever; the upper one keeps the
        // value within an int.
        if (deadline >= 0) wait = static_cast<int>(std::max(0LL, std::min<long long>(deadline - now_ms(), 0x7FFFFFFF)));
        int r = ntk::sys_ops.poll(fds, n, wait);
        if (r >= 0 || errno != EINTR) return r;
    }
}

// Lengths arrive as int, and a negative one would become a huge unsigned value in the casts to
// size_t or socklen_t. Callers therefore test it before the system call.
bool valid_length(int len) { return len >= 0; }

}  // namespace

int sock_startup() { return 0; }
int sock_error() { return t_error; }
void sock_set_error(int err) { t_error = err; }

void sock_perror(const char* text) {
    std::fprintf(stderr, "%s: %s\n", text ? text : "", sock_strerror(t_error));
}

// The functions here share their names with the system's own but live in sockcore; the real call
// is reached through ntk::sys_ops.
int socket(int family, int type, int protocol) {
    return result(ntk::sys_ops.socket(family, type, protocol));
}

int connect(int s, const sockaddr* addr, int len) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    if (ntk::sys_ops.connect(s, addr, static_cast<socklen_t>(len)) == 0) return 0;
    if (errno != EINTR) return fail();
    // An interrupted connect goes on in the kernel; wait for its outcome
    // instead of calling connect again (which would report EALREADY).
    pollfd p{s, POLLOUT, 0};
    // The socket turns writable once the attempt has ended, whether it succeeded or not, so the
    // result still has to be asked for.
    if (poll_retry(&p, 1, -1) < 0) return fail();
    int err = 0;
    socklen_t el = sizeof err;
    if (ntk::sys_ops.getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el) < 0) return fail();
    // The outcome comes back as a value, not in errno; storing it there lets fail translate it
    // like any other error.
    if (err != 0) { errno = err; return fail(); }
    return 0;
}

int bind(int s, const sockaddr* addr, int len) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    return result(ntk::sys_ops.bind(s, addr, static_cast<socklen_t>(len)));
}

int listen(int s, int backlog) { return result(ntk::sys_ops.listen(s, backlog)); }

int accept(int s, sockaddr* addr, int* len) {
    // A null len is passed on as null, for callers that do not want the peer's address. A negative
    // length counts as 0, so the call can still succeed but stores no address bytes.
    socklen_t l = len ? static_cast<socklen_t>(std::max(*len, 0)) : 0;
    int r = ntk::sys_retry([&] { return ntk::sys_ops.accept(s, addr, len ? &l : nullptr); });
    if (r < 0) return fail();
    // The kernel reports the full size of the address, which can exceed the room given; the
    // address itself is then cut short.
    if (len) *len = static_cast<int>(l);
    return r;
}

namespace {
using NameCall = int (*)(int, sockaddr*, socklen_t*);
// Shared body of getsockname and getpeername, whose signatures are alike. The length is read as
// the room available and overwritten with the address size, so it is required here, unlike in
// accept, and is left alone on failure.
int name_call(NameCall call, int s, sockaddr* addr, int* len) {
    if (!len || *len < 0) { t_error = SOCK_EFAULT; return -1; }
    socklen_t l = static_cast<socklen_t>(*len);
    if (call(s, addr, &l) < 0) return fail();
    *len = static_cast<int>(l);
    return 0;
}
}  // namespace

int getsockname(int s, sockaddr* addr, int* len) { return name_call(ntk::sys_ops.getsockname, s, addr, len); }
int getpeername(int s, sockaddr* addr, int* len) { return name_call(ntk::sys_ops.getpeername, s, addr, len); }

int setsockopt(int s, int level, int name, const void* val, int len) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    return result(ntk::sys_ops.setsockopt(s, level, name, val, static_cast<socklen_t>(len)));
}

int getsockopt(int s, int level, int name, void* val, int* len) {
    if (!len || *len < 0) { t_error = SOCK_EFAULT; return -1; }
    socklen_t l = static_cast<socklen_t>(*len);
    if (ntk::sys_ops.getsockopt(s, level, name, val, &l) < 0) return fail();
    *len = static_cast<int>(l);
    // A pending error is a Linux errno; callers compare socket error numbers.
    if (level == SOL_SOCKET && name == SO_ERROR && l >= sizeof(int)) {
        // The size test above makes sure a whole int was written before it is changed in place.
        // Zero must stay zero: it means no pending error, while error_from_errno would turn it
        // into an error number.
        int* e = static_cast<int*>(val);
        if (*e != 0) *e = error_from_errno(*e);
    }
    return 0;
}

// The count returned may be smaller than len, and sending the rest is up to the caller.
int send(int s, const void* buf, int len, int flags) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    return result(ntk::sys_retry([&] { return ntk::sys_ops.send(s, buf, static_cast<size_t>(len), flags); }));
}

// On a stream socket, 0 for a nonzero len means the peer has closed its sending side.
int recv(int s, void* buf, int len, int flags) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    return result(ntk::sys_retry([&] { return ntk::sys_ops.recv(s, buf, static_cast<size_t>(len), flags); }));
}

int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (!valid_length(len) || !valid_length(tolen)) { t_error = SOCK_EINVAL; return -1; }
    return result(ntk::sys_retry([&] {
        return ntk::sys_ops.sendto(s, buf, static_cast<size_t>(len), flags, to, static_cast<socklen_t>(tolen));
    }));
}

int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen) {
    if (!valid_length(len)) { t_error = SOCK_EINVAL; return -1; }
    socklen_t l = fromlen ? static_cast<socklen_t>(std::max(*fromlen, 0)) : 0;
    ssize_t r = ntk::sys_retry([&] {
        return ntk::sys_ops.recvfrom(s, buf, static_cast<size_t>(len), flags, from, fromlen ? &l : nullptr);
    });
    if (r < 0) return fail();
    // Written only on success; after a failure the caller's length is unchanged.
    if (fromlen) *fromlen = static_cast<int>(l);
    return static_cast<int>(r);
}

int shutdown(int s, int how) { return result(ntk::sys_ops.shutdown(s, how)); }

int sock_close(int s) {
    // Never retried: on Linux the descriptor is released even on EINTR.
    if (ntk::sys_ops.close(s) < 0 && errno != EINTR) return fail();
    return 0;
}

// select() on poll(): the sets cannot name descriptors past FD_SETSIZE, so
// nfds is clamped to it.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout) {
    if (nfds < 0) { t_error = SOCK_EINVAL; return -1; }
    nfds = std::min(nfds, static_cast<int>(FD_SETSIZE));
    std::vector<pollfd> fds;
    for (int fd = 0; fd < nfds; ++fd) {
        short ev = 0;
        if (readfds && FD_ISSET(fd, readfds)) ev |= POLLIN;
        if (writefds && FD_ISSET(fd, writefds)) ev |= POLLOUT;
        if (exceptfds && FD_ISSET(fd, exceptfds)) ev |= POLLPRI;
        // Each descriptor gets one entry holding all the events asked for. If no set names any,
        // the list stays empty and poll merely waits out the timeout.
        if (ev) fds.push_back(pollfd{fd, ev, 0});
    }
    long timeout_ms = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0) { t_error = SOCK_EINVAL; return -1; }
        // Microseconds are rounded up so that a short wait does not become 0 and turn a caller's
        // loop into a busy one: 2 s and 1500 us give 2002 ms. The caller's timeval is only read,
        // never updated with the time left.
        timeout_ms = static_cast<long>(std::min<long long>(
            static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000, 0x7FFFFFFF));
    }
    int r = poll_retry(fds.data(), fds.size(), timeout_ms);
    if (r < 0) return fail();
    // Checked before the sets are cleared, so a bad descriptor leaves them as the caller passed
    // them.
    for (const pollfd& p : fds)
        if (p.revents & POLLNVAL) { t_error = SOCK_EBADF; return -1; }
    // The sets are input and output at once; they can be emptied now because fds holds what was
    // asked.
    if (readfds) FD_ZERO(readfds);
    if (writefds) FD_ZERO(writefds);
    if (exceptfds) FD_ZERO(exceptfds);
    int ready = 0;
    // An event bit was set only if the matching set was given, so testing p.events also guards
    // against a null set below.
    for (const pollfd& p : fds) {
        // As select(): end of file and errors make a descriptor readable.
        if ((p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR))) { FD_SET(p.fd, readfds); ++ready; }
        if ((p.events & POLLOUT) && (p.revents & (POLLOUT | POLLHUP | POLLERR))) { FD_SET(p.fd, writefds); ++ready; }
        if ((p.events & POLLPRI) && (p.revents & POLLPRI)) { FD_SET(p.fd, exceptfds); ++ready; }
    }
    // A descriptor that is both readable and writable counts twice, as with the system's select.
    return ready;
}

// The list holds the read descriptors first, then write, then except. Entries that are not ready
// are overwritten with -1, so the caller must fill the list again before the next call. As no
// fd_set is involved, descriptors of FD_SETSIZE and above work too.
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms) {
    if (nread < 0 || nwrite < 0 || nexcept < 0 || (!descriptors && nread + nwrite + nexcept > 0)) {
        t_error = SOCK_EINVAL;
        return -1;
    }
    int total = nread + nwrite + nexcept;
    std::vector<pollfd> fds(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        // With nread 2, nwrite 1 and nexcept 1, entries 0 and 1 wait for input, 2 for output and 3
        // for urgent data.
        short ev = i < nread ? POLLIN : i < nread + nwrite ? POLLOUT : POLLPRI;
        // poll skips negative descriptors and reports no events for them, so an entry that is
        // already -1 stays -1.
        fds[i] = pollfd{descriptors[i], ev, 0};
    }
    int r = poll_retry(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
    if (r < 0) return fail();
    int ready = 0;
    for (int i = 0; i < total; ++i) {
        if (fds[i].revents & POLLNVAL) { t_error = SOCK_ENOTSOCK; return -1; }
        short want = i < nread ? (POLLIN | POLLHUP | POLLERR) : i < nread + nwrite ? (POLLOUT | POLLHUP | POLLERR) : POLLPRI;
        if (fds[i].revents & want) ++ready;
        else descriptors[i] = -1;
    }
    return ready;
}

int ioctl_nonblocking(int s, bool on) {
    int flags = ::fcntl(s, F_GETFL);
    if (flags < 0) return fail();
    // The flags are read first and only O_NONBLOCK is changed, so the other status flags survive.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(s, F_SETFL, flags) < 0) return fail();
    return 0;
}

uint32_t gethostid() {
    uint32_t id = INADDR_LOOPBACK;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return id;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be ruled out before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if ((a >> 24) == 127) continue;
        id = a;
        break;
    }
    ::freeifaddrs(list);
    return id;
}

}  // namespace sockcore
