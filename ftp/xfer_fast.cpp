// The kernel fast path of binary transfers: put by sendfile(2) from the
// file to the data socket, get by splice(2) socket -> pipe -> file, large
// recv/write blocks where splice cannot serve. Hash marks stay one "#" per
// 8192 bytes moved, the last for a partial block.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "ftp/intr.h"
#include "ftp/progress.h"
#include "ftp/xfer_engine.h"
#include "platform/sys.h"

namespace {
// Bytes asked of one kernel call: well above the ring's 8192-byte blocks,
// so the per-call cost is spread over much more data.
constexpr size_t CHUNK = 1 << 20;
// The block of the copying fallback.
constexpr size_t COPY_BLOCK = 256 << 10;

void marks(Transfer& t, bool end) {
    if (t.meter != nullptr) progress_update(*t.meter, t.bytes);
    if (t.hash) xfer_hash_marks(t, t.bytes, end);
}

// The data socket is non-blocking while the kernel moves the data, so that
// every wait is a poll that an interrupt key ends; put back afterwards for
// the abort's drain and the next transfer.
struct NonBlocking {
    int fd;
    int flags;
    explicit NonBlocking(int s) : fd(s), flags(ntk::sys_ops.fcntl(s, F_GETFL, 0)) {
        if (flags >= 0) (void)ntk::sys_ops.fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    ~NonBlocking() {
        if (flags >= 0) (void)ntk::sys_ops.fcntl(fd, F_SETFL, flags);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;
};

// Wait until the data socket is ready for events. 0 ready, -2 interrupted.
int wait_sock(int s, short events) {
    pollfd p[2] = {{s, events, 0}, {intr_fd(), POLLIN, 0}};
    nfds_t n = p[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (intr_pending()) return -2;
        int r = ntk::sys_ops.poll(p, n, -1);
        if (r < 0 && errno != EINTR) return 0;  // the next call reports it
        if (intr_pending()) return -2;
        if (r > 0 && p[0].revents != 0) return 0;
    }
}

// Checked between calls: a stream that never waits still stops on a key.
bool interrupted(Transfer& t) {
    if (!intr_pending()) return false;
    t.seen.interrupted = true;
    return true;
}

// A call on the data socket failed with errno: true to call again (a
// signal, or the socket was not ready and now is); false when the
// transfer ended (an interrupt key, a network error), noted in t.seen.
bool retry_after_error(Transfer& t, short events) {
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        xfer_net_failed(t, errno);
        return false;
    }
    if (wait_sock(t.sock, events) != -2) return true;
    t.seen.interrupted = true;
    return false;
}

// The copying form for a put whose file sendfile cannot read.
void copy_send(Transfer& t) {
    std::unique_ptr<char[]> buf(new char[COPY_BLOCK]);
    for (;;) {
        if (interrupted(t)) return;
        ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.read(t.fd, buf.get(), COPY_BLOCK); });
        if (n < 0) {
            xfer_local_failed(t, errno);
            return;
        }
        if (n == 0) return;
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ntk::sys_ops.send(t.sock, buf.get() + off, static_cast<size_t>(n - off), 0);
            if (w < 0) {
                if (retry_after_error(t, POLLOUT)) continue;
                return;
            }
            off += w;
            t.bytes += w;
            marks(t, false);
        }
    }
}

// The copying form for a get into a pipe, a terminal, or a file that
// splice cannot write.
void copy_recv(Transfer& t) {
    std::unique_ptr<char[]> buf(new char[COPY_BLOCK]);
    for (;;) {
        if (interrupted(t)) return;
        ssize_t n = ntk::sys_ops.recv(t.sock, buf.get(), COPY_BLOCK, 0);
        if (n < 0) {
            if (retry_after_error(t, POLLIN)) continue;
            return;
        }
        if (n == 0) return;
        if (ntk::sys_write_all(t.fd, buf.get(), static_cast<size_t>(n)) != n) {
            xfer_local_failed(t, errno);
            return;
        }
        t.bytes += n;
        marks(t, false);
    }
}

// sendfile(2) has no MSG_NOSIGNAL: a server that closes the data connection
// would kill ftp with SIGPIPE. The signal is held for this thread while it
// sends (the error comes back as EPIPE) and a pending one is taken away.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            timespec none{};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_, old_;
};

// The pipe's bytes to the file; false after a failure noted in t.seen.
bool splice_out(Transfer& t, int from, ssize_t n) {
    while (n > 0) {
        ssize_t w = ntk::sys_ops.splice(from, nullptr, t.fd, nullptr, static_cast<size_t>(n), SPLICE_F_MOVE);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A file that takes nothing more has no room left.
            xfer_local_failed(t, w < 0 ? errno : ENOSPC);
            return false;
        }
        n -= w;
        t.bytes += w;
    }
    return true;
}

// Socket -> pipe -> file. false when splice cannot read this socket and
// nothing has moved yet: the caller copies instead.
bool splice_recv(Transfer& t, const int p[2]) {
    // A large pipe lets one call carry a large block; the default
    // (64 KiB) still works when the system refuses.
    (void)ntk::sys_ops.fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(CHUNK));
    int sz = ntk::sys_ops.fcntl(p[1], F_GETPIPE_SZ, 0);
    size_t room = sz > 0 ? static_cast<size_t>(sz) : 65536;
    for (;;) {
        if (interrupted(t)) return true;
        ssize_t n = ntk::sys_ops.splice(t.sock, nullptr, p[1], nullptr, room, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINVAL && t.bytes == 0) return false;
            if (retry_after_error(t, POLLIN)) continue;
            return true;
        }
        if (!splice_out(t, p[0], n)) return true;
        marks(t, false);
    }
}
}  // namespace

void fast_send(Transfer& t) {
    SigpipeHeld held;
    NonBlocking nb(t.sock);
    off_t start = ntk::sys_ops.lseek(t.fd, 0, SEEK_CUR);
    off_t pos = start < 0 ? 0 : start;
    for (;;) {
        if (interrupted(t)) break;
        ssize_t n = ntk::sys_ops.sendfile(t.sock, t.fd, &pos, CHUNK);
        if (n > 0) {
            t.bytes += n;
            marks(t, false);
            continue;
        }
        if (n == 0) break;
        if ((errno == EINVAL || errno == ENOSYS) && t.bytes == 0) {
            // A file sendfile cannot read: copy it instead.
            copy_send(t);
            break;
        }
        if (!retry_after_error(t, POLLOUT)) break;
    }
    if (xfer_end_of(t.seen) == XferEnd::Done) marks(t, true);
    t.t1 = Transfer::Clock::now();
}

void fast_recv(Transfer& t) {
    NonBlocking nb(t.sock);
    int p[2] = {-1, -1};
    bool spliced = t.regular && ntk::sys_ops.pipe2(p, O_CLOEXEC) == 0;
    if (spliced) {
        // A socket splice cannot read: copy instead.
        if (!splice_recv(t, p)) copy_recv(t);
        ntk::sys_ops.close(p[0]);
        ntk::sys_ops.close(p[1]);
    } else {
        copy_recv(t);
    }
    if (xfer_end_of(t.seen) == XferEnd::Done) marks(t, true);
    t.t1 = Transfer::Clock::now();
}
