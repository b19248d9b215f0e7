// The transfer engine's frame: each direction's pumps, the choice between
// them, the one rule that turns what a pump saw into the end, and the plain
// socket transport.
#include "ftp/transfer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/ring.h"
#include "ftp/xfer_engine.h"
#include "platform/sys.h"

namespace {
// Lives as long as the process: the signal thread may wake it at any time,
// so it is never destroyed at exit.
Ring& the_ring = *new Ring;

void ring_wakeup() { the_ring.wake(); }

// A direction's two pumps and what its fast path needs.
struct XferDirection {
    void (*fast)(Transfer& t);
    void (*ring)(Transfer& t, Ring& ring);
    bool reads_file;  // the local file is read: the fast path needs a regular one
};
constexpr XferDirection SEND{fast_send, ring_send, true};
constexpr XferDirection RECV{fast_recv, ring_recv, false};

const XferDirection& direction(const Transfer& t) { return t.dir == XferDir::Send ? SEND : RECV; }

ssize_t plain_sendv(void*, int sock, iovec* iov, int cnt, bool more, bool) {
    size_t done = 0;
    while (cnt > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<size_t>(cnt);
        ssize_t r = ntk::sys_retry([&] { return ntk::sys_ops.sendmsg(sock, &m, more ? MSG_MORE : 0); });
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Not now (a send time-out, a socket left non-blocking): wait
            // until it takes more. An abort's shutdown ends the wait.
            pollfd p{sock, POLLOUT, 0};
            (void)ntk::sys_ops.poll(&p, 1, -1);
            continue;
        }
        if (r < 0) return -1;
        done += static_cast<size_t>(r);
        ntk::iov_advance(iov, cnt, static_cast<size_t>(r));
    }
    return static_cast<ssize_t>(done);
}

ssize_t plain_recv(void*, int sock, void* buf, size_t len, bool whole) {
    return ntk::sys_ops.recv(sock, buf, len, whole ? MSG_WAITALL : 0);
}
}  // namespace

const XferTransport xfer_plain_socket{plain_sendv, plain_recv, true};

XferSettings xfer_settings;

XferEnd xfer_end_of(const XferSeen& s) {
    if (s.interrupted) return XferEnd::Interrupted;
    if (s.local_errno == ENOSPC || s.local_errno == EDQUOT) return XferEnd::DiskFull;
    if (s.local_errno != 0) return XferEnd::LocalError;
    if (s.net_errno != 0) return XferEnd::NetError;
    return XferEnd::Done;
}

void xfer_net_failed(Transfer& t, int err) {
    t.seen.net_errno = err;
    if (err == EPIPE) net_note_broken();
}

// Transfers in blocks other than 8192 bytes still show one "#" per 8192
// bytes moved, and one more at the end for a partial block.
void xfer_hash_marks(Transfer& t, int64_t moved, bool end) {
    int64_t due = end ? (moved + int64_t{Ring::BLOCK} - 1) / int64_t{Ring::BLOCK} : moved / int64_t{Ring::BLOCK};
    if (due <= t.hashed) return;
    for (int64_t k = t.hashed; k < due; ++k) std::putchar('#');
    std::fflush(stdout);
    t.hashed = due;
}

bool xfer_add_stage(Transfer& t, XferStage s) {
    if (t.nstages >= Transfer::MAX_STAGES || s.convert == nullptr) return false;
    t.stages[static_cast<size_t>(t.nstages++)] = s;
    return true;
}

bool xfer_fast_eligible(const Transfer& t) {
    if (xfer_settings.force_ring || !t.net->kernel || t.ascii || t.nstages != 0 || t.sock < 0) return false;
    // sendfile reads from a file only; a receive can go anywhere.
    return !direction(t).reads_file || t.regular;
}

void xfer_pump(Transfer& t) {
    const XferDirection& d = direction(t);
    // Keys now reach the transfer's waits; one noted before it does not count.
    intr_set_wakeup(ring_wakeup);
    t.bytes = 0;
    t.taken = 0;
    t.seen = XferSeen{};
    t.t0 = Transfer::Clock::now();
    // A file sent is read once, front to back: a larger read-ahead keeps a
    // disk ahead of the network.
    if (d.reads_file && t.regular) (void)ntk::sys_ops.fadvise(t.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    t.fast = xfer_fast_eligible(t);
    if (t.fast) {
        d.fast(t);
        // As on the ring: the server's transfer ends on the closed data
        // connection before the abort reaches it.
        if (t.seen.interrupted) net_shutdown(t.sock, SHUT_RDWR);
        t.taken = t.bytes;
    } else {
        d.ring(t, the_ring);
    }
    t.end = xfer_end_of(t.seen);
}

void xfer_release(Transfer& t) {
    if (t.worker.joinable()) {
        if (t.ring != nullptr) t.ring->cancel();
        t.worker.join();
    }
    if (t.own_fd && t.fd >= 0) ntk::sys_ops.close(t.fd);
    t.own_fd = false;
    t.fd = -1;
}

Transfer::~Transfer() { xfer_release(*this); }
