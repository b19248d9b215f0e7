// The transfer engine's ring pumps: the main thread moves blocks between
// one end and the ring, one worker thread per transfer moves them between
// the ring and the other end, converting them on the way. Both directions
// share one pump; what differs (where a block comes from, where it goes,
// who ends the local file) is a row of RingSide.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/progress.h"
#include "ftp/ring.h"
#include "ftp/xfer_engine.h"
#include "platform/sys.h"

XferBlock xfer_flush_stages(Transfer& t, XferBlock out) {
    XferBlock b{out.p, 0, out.room};
    for (int k = 0; k < t.nstages; ++k) {
        const XferStage& s = t.stages[k];
        if (b.n > 0) b = s.convert(s.ctx, Ring::NBUF, b);
        if (s.flush == nullptr) continue;
        XferBlock tail = s.flush(s.ctx, XferBlock{b.p + b.n, 0, b.room - b.n});
        if (tail.n == 0) continue;
        if (tail.p == b.p + b.n) {
            b.n += tail.n;
        } else if (b.n == 0) {
            b = tail;
        } else {
            // Both held something: the tail joins the block in out.
            size_t m = std::min(tail.n, b.room - b.n);
            std::memmove(b.p + b.n, tail.p, m);
            b.n += m;
        }
    }
    return b;
}

namespace {
// Most buffers a worker empties in one system call.
constexpr int BATCH = Ring::NBUF / 2;

void hash_mark() {
    std::putchar('#');
    std::fflush(stdout);
}

// One direction of the ring.
struct RingSide {
    // Main thread: the next block into b (t.block bytes at most). Its
    // count, 0 at the end of data, -1 after a failure it noted in t.seen,
    // -2 on an interrupt key. Keeps t.taken.
    ssize_t (*fill)(Transfer& t, char* b);
    // Worker: all of iov[0..n) to the other end; more: further full
    // buffers wait. false after a failure it noted in t.seen.
    bool (*drain)(Transfer& t, iovec* iov, int n, bool more);
    // A receive: wide blocks are handed on after Ring::WIDE_WAIT_MS, and
    // the worker closes the file it wrote and notes the end time then.
    bool receives;
};

XferBlock convert_block(Transfer& t, int slot, XferBlock b) {
    for (int k = 0; k < t.nstages; ++k) b = t.stages[k].convert(t.stages[k].ctx, slot, b);
    return b;
}

// The full buffers from i on that a worker empties in one system call, up to
// half the ring, so that the main thread fills the other half meanwhile;
// each converted in place first. len keeps the block sizes: the calls
// advance iov as they go.
struct Run {
    int n;
    iovec iov[Ring::NBUF];
    size_t len[Ring::NBUF];
};

Run take_run(Transfer& t, Ring& ring, int i) {
    Run r;
    r.n = ring.full_run(i, BATCH);
    for (int k = 0; k < r.n; ++k) {
        int j = (i + k) % Ring::NBUF;
        t.fed += static_cast<int64_t>(ring.held(j));
        XferBlock b = convert_block(t, j, XferBlock{ring.buf[j], ring.held(j), Ring::SIZE});
        r.len[k] = b.n;
        r.iov[k] = iovec{b.p, b.n};
    }
    return r;
}

// The run went out: count it, mark it, hand its buffers back. Returns the
// next buffer to wait for.
int give_back_run(Transfer& t, Ring& ring, int i, const Run& r) {
    for (int k = 0; k < r.n; ++k) {
        t.bytes += static_cast<int64_t>(r.len[k]);
        if (t.hash && t.block == Ring::BLOCK) hash_mark();
    }
    if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, false);
    ring.release_free_run(i, r.n);
    return (i + r.n) % Ring::NBUF;
}

void worker_body(Transfer* tp, const RingSide* side) {
    Transfer& t = *tp;
    Ring& ring = *t.ring;
    bool ok = true;
    for (int i = 0;;) {
        if (!ring.acquire_full(i)) break;
        if (ring.held(i) == 0) {
            // The end block's buffer is the worker's now: the tails go there.
            XferBlock b = xfer_flush_stages(t, XferBlock{ring.buf[i], 0, Ring::SIZE});
            iovec v{b.p, b.n};
            if (b.n > 0 && !side->drain(t, &v, 1, false)) ok = false;
            if (ok) t.bytes += static_cast<int64_t>(b.n);
            if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, true);
            ring.release_free(i);
            break;
        }
        Run run = take_run(t, ring, i);
        bool more = ring.peek_full((i + run.n) % Ring::NBUF);
        if (!side->drain(t, run.iov, run.n, more)) {
            ok = false;
            break;
        }
        i = give_back_run(t, ring, i, run);
    }
    if (side->receives) {
        // The receive's end time is when the file is complete.
        if (t.own_fd) ntk::sys_ops.close(t.fd);
        t.own_fd = false;
        t.t1 = Transfer::Clock::now();
    }
    if (!ok) ring.fail();
    ring.finish();
}

// Send: blocks from the local file, runs to the data connection.
ssize_t fill_from_file(Transfer& t, char* b) {
    ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.read(t.fd, b, t.block); });
    if (n < 0) {
        xfer_local_failed(t, errno);
        return -1;
    }
    t.taken += n;
    // Only the file's very last byte can be its end-of-file mark.
    if (t.ascii && n > 0 && t.regular && t.taken == t.size && b[n - 1] == 0x1A) --n;
    return n;
}

bool drain_to_net(Transfer& t, iovec* iov, int n, bool more) {
    // More data already waiting: let TCP fill whole segments (MSG_MORE)
    // instead of ending one at every send.
    if (t.net->sendv(t.net_ctx, t.sock, iov, n, more, false) >= 0) return true;
    xfer_net_failed(t, errno);
    return false;
}

// Receive: whole blocks from the data connection, runs into the file. On a
// network slower than the client a plain read would return every segment
// on its own, a system call and a hand-over each.
ssize_t fill_from_net(Transfer& t, char* b) {
    for (;;) {
        if (intr_pending()) return -2;
        ssize_t n = t.net->recv(t.net_ctx, t.sock, b, t.block, true);
        if (n >= 0) {
            t.taken += n;
            return n;
        }
        // A signal (the signal thread's kick after a key), or a wide
        // block's time bound ran out before any data came.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        xfer_net_failed(t, errno);
        return -1;
    }
}

// All of iov[0..cnt) to fd, looping over short writes and EINTR. The
// entries are advanced in place.
bool drain_to_file(Transfer& t, iovec* iov, int cnt, bool) {
    while (cnt > 0) {
        ssize_t r = ntk::sys_ops.writev(t.fd, iov, cnt);
        if (r < 0) {
            if (errno == EINTR) continue;
            xfer_local_failed(t, errno);
            return false;
        }
        ntk::iov_advance(iov, cnt, static_cast<size_t>(r));
    }
    return true;
}

constexpr RingSide SEND_SIDE{fill_from_file, drain_to_net, false};
constexpr RingSide RECV_SIDE{fill_from_net, drain_to_file, true};

// The data socket's receive time-out while wide blocks are received: a
// whole-block receive returns what it has when it runs out (see
// Ring::WIDE_WAIT_MS). Put back afterwards for the abort's drain.
class RecvBound {
public:
    RecvBound(int s, bool on) : fd_(on ? s : -1) {
        socklen_t len = sizeof old_;
        if (fd_ >= 0 && ntk::sys_ops.getsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &old_, &len) != 0) fd_ = -1;
        timeval tv{0, Ring::WIDE_WAIT_MS * 1000};
        if (fd_ >= 0 && ntk::sys_ops.setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) fd_ = -1;
    }
    ~RecvBound() {
        if (fd_ >= 0) (void)ntk::sys_ops.setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &old_, sizeof old_);
    }
    RecvBound(const RecvBound&) = delete;
    RecvBound& operator=(const RecvBound&) = delete;

private:
    int fd_;
    timeval old_{};
};

// A converted receive into a regular file, on the main thread alone: the
// conversion costs less than handing each block to a worker and back, and
// the page cache takes the writes without stalling the network side. The
// same steps as the two ends of the ring, one block at a time.
void inline_recv(Transfer& t, Ring& ring) {
    bool ok = true;
    // Without stages nothing outlives a block: one buffer serves them all.
    int step = t.nstages > 0 ? 1 : 0;
    for (int slot = 0;; slot = (slot + step) % Ring::NBUF) {
        ssize_t n = fill_from_net(t, ring.buf[slot]);
        if (n > 0 && t.meter != nullptr) progress_update(*t.meter, t.taken);
        if (n == -2) t.seen.interrupted = true;
        if (n <= 0) break;
        t.fed += n;
        XferBlock b = convert_block(t, slot, XferBlock{ring.buf[slot], static_cast<size_t>(n), Ring::SIZE});
        iovec v{b.p, b.n};
        if (!drain_to_file(t, &v, 1, false)) {
            ok = false;
            break;
        }
        t.bytes += static_cast<int64_t>(b.n);
        if (t.hash && t.block == Ring::BLOCK) hash_mark();
        if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, false);
    }
    if (t.seen.interrupted) {
        // As on the ring: the data socket ends, the file is closed as it is.
        if (t.sock >= 0) net_shutdown(t.sock, SHUT_RDWR);
    } else if (ok) {
        // A failed receive still ends the data: what the stages hold goes too.
        XferBlock b = xfer_flush_stages(t, XferBlock{ring.buf[Ring::NBUF - 1], 0, Ring::SIZE});
        iovec v{b.p, b.n};
        if (b.n > 0 && drain_to_file(t, &v, 1, false)) t.bytes += static_cast<int64_t>(b.n);
        if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, true);
    }
    if (t.own_fd) ntk::sys_ops.close(t.fd);
    t.own_fd = false;
    t.t1 = Transfer::Clock::now();
}

// A binary send of a regular file over a transport of its own, on the main
// thread alone: TLS cuts the data into records whatever the block, so a
// worker would only add its hand-overs to the cipher's work. One buffer.
void inline_send(Transfer& t, Ring& ring) {
    char* b = ring.buf[0];
    bool ok = true;
    for (;;) {
        if (intr_pending()) {
            t.seen.interrupted = true;
            break;
        }
        ssize_t n = fill_from_file(t, b);
        if (n <= 0) break;  // a failed read still ends the data as it is
        if (t.meter != nullptr) progress_update(*t.meter, t.taken);
        t.fed += n;
        iovec v{b, static_cast<size_t>(n)};
        if (t.net->sendv(t.net_ctx, t.sock, &v, 1, false, true) < 0) {
            if (errno == EINTR) {
                t.seen.interrupted = true;
            } else {
                xfer_net_failed(t, errno);
            }
            ok = false;
            break;
        }
        t.bytes += n;
        if (t.hash && t.block == Ring::BLOCK) hash_mark();
        if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, false);
    }
    // As on the ring: an interrupted send ends the data socket at once.
    if (t.seen.interrupted && t.sock >= 0) net_shutdown(t.sock, SHUT_RDWR);
    if (ok && t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, t.fed, true);
    t.t1 = Transfer::Clock::now();
}

void ring_pump(Transfer& t, Ring& ring, const RingSide& side) {
    t.ring = &ring;
    t.block = xfer_block_for(t);
    t.fed = 0;
    bool bounded = side.receives && t.block > Ring::BLOCK;
    RecvBound bound(t.sock, bounded);
    if (xfer_inline_eligible(t)) {
        if (side.receives) {
            inline_recv(t, ring);
        } else {
            inline_send(t, ring);
        }
        return;
    }
    ring.reset(bounded ? t.block : 0);
    t.worker = std::thread(worker_body, &t, &side);
    for (int i = 0;; i = (i + 1) % Ring::NBUF) {
        int a = ring.acquire_free(i, true);
        if (a == -2) t.seen.interrupted = true;
        if (a < 0) break;  // -1: the worker stopped and noted why
        ssize_t n = side.fill(t, ring.buf[i]);
        if (n > 0 && t.meter != nullptr) progress_update(*t.meter, t.taken);
        if (n == -2) {
            t.seen.interrupted = true;
            break;
        }
        if (n <= 0) {
            // A failed read or receive still ends the data: the worker
            // completes its end (a partial file is closed whole).
            ring.release_end(i);
            break;
        }
        ring.release_full(i, static_cast<size_t>(n));
    }
    if (!t.seen.interrupted && ring.wait_finished(true) == -2) t.seen.interrupted = true;
    if (t.seen.interrupted) {
        // The data socket first (a blocked send returns), then the ring.
        if (t.sock >= 0) net_shutdown(t.sock, SHUT_RDWR);
        ring.cancel();
    }
    if (t.worker.joinable()) t.worker.join();
    if (!side.receives || t.seen.interrupted) t.t1 = Transfer::Clock::now();
}
}  // namespace

size_t xfer_block_for(const Transfer& t) {
    size_t b = t.ascii ? Ring::TEXT_BLOCK : Ring::WIDE_BLOCK;
    for (int k = 0; k < t.nstages; ++k) b = std::min(b, t.stages[k].widest);
    if (t.net->widest != 0) b = std::min(b, t.net->widest);
    return b;
}

bool xfer_inline_eligible(const Transfer& t) {
    if (!t.regular || xfer_settings.ring_worker_always) return false;
    if (t.dir == XferDir::Recv && t.stage_state.dbcs.on) return true;
    return !t.net->kernel && !t.ascii && t.nstages == 0;
}

void ring_send(Transfer& t, Ring& ring) { ring_pump(t, ring, SEND_SIDE); }
void ring_recv(Transfer& t, Ring& ring) { ring_pump(t, ring, RECV_SIDE); }
