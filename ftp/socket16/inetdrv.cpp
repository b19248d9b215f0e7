// The "INET$" socket driver, emulated in-process: each request packet is
// carried out with the POSIX call it names, and its result and error words
// are filled the way the driver fills them.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "ftp/socket16/sockets.h"
#include "platform/sys.h"

namespace sock16 {

namespace {

using ntk::sys_ops;

// Must run straight after the call it reports, while errno still belongs to that call. A transfer
// of 65535 bytes also stores 0xFFFF in result, so the error word, not the result, tells failure
// from success; request() tests it that way.
template <typename P>
void finish(P* p, long r) {
    if (r < 0) {
        p->result = 0xFFFF;
        p->error = static_cast<uint16_t>(bsd_errno_from_linux(errno));
    } else {
        p->result = static_cast<uint16_t>(r);
        p->error = 0;
    }
}

// Monotonic, so setting the system clock does not stretch or shorten a select wait.
long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// A socket number must fit the packet's 16-bit result word.
long keep_small(int fd) {
    // 0xFFFF itself is refused too, because finish() uses it as the failure result. The descriptor
    // is closed here since the caller never learns its number, and errno is set after the close,
    // which could change it.
    if (fd > 0xFFFE) {
        sys_ops.close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

// A blocking connect interrupted by a signal goes on in the kernel; wait
// for it to finish instead of starting it again.
long connect_fd(int s, const sockaddr* a, socklen_t l) {
    // Returns 0 or -1 with errno set, as finish() expects, whether the connection completed at
    // once or after an interrupted wait.
    if (sys_ops.connect(s, a, l) == 0) return 0;
    if (errno != EINTR) return -1;
    pollfd p{s, POLLOUT, 0};
    while (true) {
        // No time limit here: the wait lasts until the kernel settles the attempt, and further
        // signals only restart the poll.
        int n = sys_ops.poll(&p, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        break;
    }
    // Writability only says the attempt has ended. SO_ERROR holds its outcome, which is copied to
    // errno because finish() reads the error from there.
    int err = 0;
    socklen_t el = sizeof err;
    if (sys_ops.getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el) < 0) return -1;
    if (err != 0) {
        errno = err;
        return -1;
    }
    return 0;
}

// A null len means the caller does not want the peer's address. Otherwise *len is the buffer's
// capacity going in and the address length coming out, left unchanged when accept fails.
long do_accept(int s, sockaddr* a, int* len) {
    socklen_t l = len ? static_cast<socklen_t>(*len) : 0;
    int fd = ntk::sys_retry([&] { return sys_ops.accept(s, a, len ? &l : nullptr); });
    if (fd < 0) return -1;
    if (len) *len = static_cast<int>(l);
    return keep_small(fd);
}

// Unlike do_accept, this needs a non-null len; getsockname() in the layer turns a null one away
// before sending the packet.
long do_getsockname(int s, sockaddr* a, int* len) {
    socklen_t l = static_cast<socklen_t>(*len);
    if (sys_ops.getsockname(s, a, &l) < 0) return -1;
    *len = static_cast<int>(l);
    return 0;
}

// Array select on poll(). Readable covers end of stream and errors, as in
// BSD select, so a reader learns of them from its next recv.
long do_select(socket_request_select* p) {
    // The three counts are 16-bit words, so their sum cannot overflow an int.
    const int total = p->nread + p->nwrite + p->nexcept;
    std::vector<pollfd> fds(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        // The position in the array decides the event: with nread 2 and nwrite 1, entries 0 and 1
        // wait for POLLIN, entry 2 for POLLOUT and the rest for POLLPRI.
        short ev = i < p->nread ? POLLIN : i < p->nread + p->nwrite ? POLLOUT : POLLPRI;
        fds[i] = pollfd{p->socks[i], ev, 0};
    }
    // A negative timeout means no deadline; 0 makes the deadline now, so poll returns at once.
    long deadline = p->timeout_ms < 0 ? -1 : now_ms() + p->timeout_ms;
    int n;
    while (true) {
        int wait = -1;
        if (deadline >= 0) {
            long left = deadline - now_ms();
            // A deadline already passed must become 0, because poll takes a negative wait as
            // endless.
            wait = left < 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
        }
        n = sys_ops.poll(fds.data(), static_cast<nfds_t>(total), wait);
        if (n >= 0) break;
        return -1;  // EINTR included: an interrupt ends the wait
    }
    int ready = 0;
    for (int i = 0; i < total; ++i) {
        short re = fds[i].revents;
        // One descriptor that is not open fails the whole request. Entries before it may already
        // have been set to -1, so the array is not usable after an error.
        if (re & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        // poll reports POLLHUP and POLLERR without being asked. Leaving them out here would let a
        // hangup end the wait with no socket counted as ready.
        short want = i < p->nread ? POLLIN | POLLHUP | POLLERR
                     : i < p->nread + p->nwrite ? POLLOUT | POLLHUP | POLLERR
                                                : POLLPRI;
        // poll skips negative descriptors and clears their revents, so an entry that came in as -1
        // stays -1.
        if (p->socks[i] >= 0 && (re & want)) {
            ++ready;
        } else {
            p->socks[i] = -1;
        }
    }
    return ready;
}

// Gives null unless the size matches the structure exactly, which keeps a handler from reading
// past a shorter packet. Two structures of equal size are not told apart; the function code has to
// be right.
template <typename P>
P* as(void* packet, size_t size) {
    return size == sizeof(P) ? static_cast<P*>(packet) : nullptr;
}

}  // namespace

// Returns 0 once the request was carried out, even if the system call failed; that failure is in
// the packet's error word. Returns 1 with the packet untouched when category, function or size is
// not recognised, which request() reports as BSD_ENETDOWN.
int inet_emulated(uint16_t category, uint16_t function, void* packet, size_t size) {
    if (category != INET_CATEGORY || packet == nullptr) return 1;
    switch (function) {
    case FN_SOCKET: {
        auto* p = as<socket_request_socket>(packet, size);
        if (!p) return 1;
        int fd = sys_ops.socket(p->family, p->type, p->protocol);
        // errno from a failed socket call, or EMFILE from keep_small, reaches the packet through
        // the same -1.
        finish(p, fd < 0 ? -1 : keep_small(fd));
        return 0;
    }
    case FN_BIND:
    case FN_CONNECT: {
        auto* p = as<socket_request_addr>(packet, size);
        if (!p) return 1;
        long r = function == FN_BIND ? sys_ops.bind(p->s, p->addr, p->addrlen)
                                     : connect_fd(p->s, p->addr, p->addrlen);
        finish(p, r);
        return 0;
    }
    case FN_LISTEN: {
        auto* p = as<socket_request_listen>(packet, size);
        if (!p) return 1;
        finish(p, sys_ops.listen(p->s, p->backlog));
        return 0;
    }
    case FN_ACCEPT:
    case FN_GETSOCKNAME: {
        auto* p = as<socket_request_name>(packet, size);
        if (!p) return 1;
        finish(p, function == FN_ACCEPT ? do_accept(p->s, p->addr, p->addrlen)
                                        : do_getsockname(p->s, p->addr, p->addrlen));
        return 0;
    }
    case FN_SENDTO: {
        auto* p = as<socket_request_sendto>(packet, size);
        if (!p) return 1;
        finish(p, ntk::sys_retry([&] { return sys_ops.sendto(p->s, p->buf, p->len, p->flags, p->to, p->tolen); }));
        return 0;
    }
    case FN_SEND: {
        auto* p = as<socket_request_send>(packet, size);
        if (!p) return 1;
        // The result may be less than len, since a stream socket can accept part of the data;
        // sending the rest is up to the caller.
        finish(p, ntk::sys_retry([&] { return sys_ops.send(p->s, p->buf, p->len, p->flags); }));
        return 0;
    }
    case FN_RECV: {
        auto* p = as<socket_request_recv>(packet, size);
        if (!p) return 1;
        finish(p, ntk::sys_retry([&] { return sys_ops.recv(p->s, p->buf, p->len, p->flags); }));
        return 0;
    }
    case FN_RECVFROM: {
        auto* p = as<socket_request_recvfrom>(packet, size);
        if (!p) return 1;
        finish(p, ntk::sys_retry([&] {
            // The capacity is read afresh inside the lambda, and *fromlen is written only on
            // success, so a repeated attempt still starts from the caller's value.
            socklen_t l = p->fromlen ? static_cast<socklen_t>(*p->fromlen) : 0;
            ssize_t r = sys_ops.recvfrom(p->s, p->buf, p->len, p->flags, p->from, p->fromlen ? &l : nullptr);
            if (r >= 0 && p->fromlen) *p->fromlen = static_cast<int>(l);
            return r;
        }));
        return 0;
    }
    case FN_SHUTDOWN: {
        auto* p = as<socket_request_shutdown>(packet, size);
        if (!p) return 1;
        finish(p, sys_ops.shutdown(p->s, p->how));
        return 0;
    }
    case FN_SETSOCKOPT: {
        auto* p = as<socket_request_setsockopt>(packet, size);
        if (!p) return 1;
        // Level and option go to the kernel as they are, so callers must pass the platform's own
        // numbers.
        finish(p, sys_ops.setsockopt(p->s, p->level, p->option, p->value, p->valuelen));
        return 0;
    }
    case FN_CLOSE: {
        auto* p = as<socket_request_close>(packet, size);
        if (!p) return 1;
        finish(p, sys_ops.close(p->s));  // never retried: the descriptor is gone
        return 0;
    }
    case FN_SELECT: {
        auto* p = as<socket_request_select>(packet, size);
        if (!p) return 1;
        finish(p, do_select(p));
        return 0;
    }
    default:
        return 1;  // codes ftp never sends
    }
}

}  // namespace sock16
