// The transfer engine's ring path: the main thread moves blocks between the
// network (or the file) and the ring, one worker thread per transfer moves
// them between the ring and the other end, converting them on the way.
#include "ftp/transfer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "ftp/intr.h"
#include "ftp/net.h"
#include "ftp/progress.h"
#include "ftp/ring.h"
#include "ftp/xfer_fast.h"
#include "platform/sys.h"

namespace {
// Lives as long as the process: the signal thread may wake it at any time,
// so it is never destroyed at exit.
Ring& the_ring = *new Ring;
// Most buffers a worker empties in one system call.
constexpr int BATCH = Ring::NBUF / 2;

void ring_wakeup() { the_ring.wake(); }

void hash_mark() {
    std::putchar('#');
    std::fflush(stdout);
}

}  // namespace

// Transfers in blocks other than 8192 bytes still show one "#" per 8192
// bytes moved, and one more at the end for a partial block.
void xfer_hash_marks(Transfer& t, bool end) {
    int64_t due = end ? (t.bytes + int64_t{Ring::BLOCK} - 1) / int64_t{Ring::BLOCK} : t.bytes / int64_t{Ring::BLOCK};
    if (due <= t.hashed) return;
    for (int64_t k = t.hashed; k < due; ++k) std::putchar('#');
    std::fflush(stdout);
    t.hashed = due;
}

namespace {

XferBlock convert_block(Transfer& t, int slot, XferBlock b) {
    for (int k = 0; k < t.nstages; ++k) b = t.stages[k].convert(t.stages[k].ctx, slot, b);
    return b;
}

// What the stages still hold at the end of data: each stage's tail passes
// through the stages after it. Slot NBUF is the end's own.
XferBlock flush_stages(Transfer& t, XferBlock out) {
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

// The full buffers from i on that a worker empties in one system call, up to
// half the ring, so that the main thread fills the other half meanwhile;
// each converted in place first. len keeps the block sizes: the calls
// advance iov as they go.
struct Run {
    int n;
    iovec iov[Ring::NBUF];
    size_t len[Ring::NBUF];
};

Run take_run(Transfer& t, int i) {
    Ring& ring = *t.ring;
    Run r;
    r.n = ring.full_run(i, BATCH);
    for (int k = 0; k < r.n; ++k) {
        int j = (i + k) % Ring::NBUF;
        XferBlock b = convert_block(t, j, XferBlock{ring.buf[j], static_cast<size_t>(ring.cnt[j]), Ring::SIZE});
        r.len[k] = b.n;
        r.iov[k] = iovec{b.p, b.n};
    }
    return r;
}

// The run went out: count it, mark it, hand its buffers back. Returns the
// next buffer to wait for.
int give_back_run(Transfer& t, int i, const Run& r) {
    for (int k = 0; k < r.n; ++k) {
        t.bytes += static_cast<int64_t>(r.len[k]);
        if (t.hash && t.block == Ring::BLOCK) hash_mark();
    }
    if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, false);
    t.ring->release_free_run(i, r.n);
    return (i + r.n) % Ring::NBUF;
}

// All of iov[0..cnt) to fd, looping over short writes and EINTR. The
// entries are advanced in place.
bool write_blocks(int fd, iovec* iov, int cnt) {
    while (cnt > 0) {
        ssize_t r = ntk::sys_ops.writev(fd, iov, cnt);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ntk::iov_advance(iov, cnt, static_cast<size_t>(r));
    }
    return true;
}

// One worker body for both directions: the sender puts runs on the data
// socket, the writer into the local file.
bool put_run(Transfer& t, iovec* iov, int n, bool more) {
    if (t.dir == XferDir::Send) {
        // More data already waiting: let TCP fill whole segments (MSG_MORE)
        // instead of ending one at every send.
        if (net_send_data_v(t.sock, iov, n, more ? MSG_MORE : 0) >= 0) return true;
        t.net_err = net_errno();
        return false;
    }
    return write_blocks(t.fd, iov, n);
}

void worker_body(Transfer* tp) {
    Transfer& t = *tp;
    Ring& ring = *t.ring;
    bool ok = true;
    for (int i = 0;;) {
        if (!ring.acquire_full(i)) break;
        if (ring.cnt[i] <= 0) {
            // The end block's buffer is the worker's now: the tails go there.
            XferBlock b = flush_stages(t, XferBlock{ring.buf[i], 0, Ring::SIZE});
            iovec v{b.p, b.n};
            if (b.n > 0 && !put_run(t, &v, 1, false)) ok = false;
            if (ok) t.bytes += static_cast<int64_t>(b.n);
            if (t.hash && t.block != Ring::BLOCK) xfer_hash_marks(t, true);
            ring.release_free(i);
            break;
        }
        Run run = take_run(t, i);
        bool more = ring.peek_full((i + run.n) % Ring::NBUF);
        if (!put_run(t, run.iov, run.n, more)) {
            ok = false;
            break;
        }
        i = give_back_run(t, i, run);
    }
    bool to_file = t.own_fd;
    if (t.dir == XferDir::Recv) {
        // The receive's end time is when the file is complete.
        if (t.own_fd) ntk::sys_ops.close(t.fd);
        t.own_fd = false;
        t.t1 = Transfer::Clock::now();
    }
    if (!ok) {
        if (t.dir == XferDir::Recv) t.end = to_file ? XferEnd::DiskFull : XferEnd::LocalError;
        if (t.dir == XferDir::Send) t.end = XferEnd::NetError;
        ring.fail();
    }
    ring.finish();
}

// One block from the local file (send) or the network (receive) into
// buffer b: its count, 0 at the end, -1 on an error, -2 on an interrupt.
ssize_t fill(Transfer& t, char* b, int64_t& offset) {
    // Whole blocks: on a network slower than the client a plain read would
    // return every segment on its own, a system call and a hand-over each.
    if (t.dir == XferDir::Recv) {
        for (;;) {
            ssize_t n = net_recv_intr(t.sock, b, t.block, MSG_WAITALL);
            // The wide block's time bound ran out before any data came.
            if (n < 0 && t.block == Ring::WIDE_BLOCK && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return n;
        }
    }
    ssize_t n = ntk::sys_retry([&] { return ntk::sys_ops.read(t.fd, b, t.block); });
    if (n < 0) return -1;
    offset += n;
    // Only the file's very last byte can be its end-of-file mark.
    if (t.ascii && n > 0 && t.regular && offset == t.size && b[n - 1] == 0x1A) --n;
    return n;
}

// The data socket's receive time-out while wide blocks are received: a
// whole-block receive returns what it has when it runs out (see
// Ring::WIDE_WAIT_MS). Put back afterwards for the abort's drain.
class RecvBound {
public:
    RecvBound(int s, bool on) : fd_(on ? s : -1) {
        socklen_t len = sizeof old_;
        if (fd_ >= 0 && getsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &old_, &len) != 0) fd_ = -1;
        timeval tv{0, Ring::WIDE_WAIT_MS * 1000};
        if (fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) fd_ = -1;
    }
    ~RecvBound() {
        if (fd_ >= 0) (void)setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &old_, sizeof old_);
    }
    RecvBound(const RecvBound&) = delete;
    RecvBound& operator=(const RecvBound&) = delete;

private:
    int fd_;
    timeval old_{};
};

void ring_pump(Transfer& t) {
    Ring& ring = *t.ring;
    ring.reset();
    // Stages work on the narrow blocks, and the end-of-file mark of a text
    // file is looked for in them.
    t.block = !t.ascii && t.nstages == 0 ? Ring::WIDE_BLOCK : Ring::BLOCK;
    bool bounded = t.dir == XferDir::Recv && t.block == Ring::WIDE_BLOCK;
    RecvBound bound(t.sock, bounded);
    if (bounded) ring.whole = static_cast<long>(Ring::WIDE_BLOCK);
    t.worker = std::thread(worker_body, &t);
    bool interrupted = false;
    int64_t offset = 0;  // read from the file (send)
    for (int i = 0;; i = (i + 1) % Ring::NBUF) {
        int a = ring.acquire_free(i, true);
        if (a == -2) {
            interrupted = true;
            break;
        }
        if (a < 0) break;  // the worker stopped: it says why
        ssize_t n = fill(t, ring.buf[i], offset);
        if (n > 0) {
            t.taken = t.dir == XferDir::Send ? offset : t.taken + n;
            if (t.meter != nullptr) progress_update(*t.meter, t.taken);
        }
        if (n == -2) {
            interrupted = true;
            break;
        }
        if (n < 0) {
            if (t.dir == XferDir::Recv) {
                t.net_err = net_errno();
            } else {
                t.local_err = errno;
            }
        }
        // A receive error still ends the data: the writer completes the file.
        ring.cnt[i] = n < 0 ? (t.dir == XferDir::Recv ? -1 : 0) : static_cast<long>(n);
        ring.release_full(i);
        if (n <= 0) break;
    }
    if (!interrupted && ring.wait_finished(true) == -2) interrupted = true;
    if (interrupted) {
        // The data socket first (a blocked send returns), then the ring.
        if (t.sock >= 0) net_shutdown(t.sock, SHUT_RDWR);
        ring.cancel();
    }
    if (t.worker.joinable()) t.worker.join();
    if (interrupted) {
        t.end = XferEnd::Interrupted;
    } else if (t.end == XferEnd::Done && t.net_err != 0) {
        t.end = XferEnd::NetError;
    } else if (t.end == XferEnd::Done && t.local_err != 0) {
        t.end = XferEnd::LocalError;
    }
    if (t.dir == XferDir::Send || interrupted) t.t1 = Transfer::Clock::now();
}

int force_ring_from_env() {
    const char* v = std::getenv("NTKIT_FTP_FORCE_RING");
    return v != nullptr && *v != '\0' && *v != '0' ? 1 : 0;
}
}  // namespace

int xfer_force_ring = force_ring_from_env();

bool xfer_add_stage(Transfer& t, XferStage s) {
    if (t.nstages >= Transfer::MAX_STAGES || s.convert == nullptr) return false;
    t.stages[static_cast<size_t>(t.nstages++)] = s;
    return true;
}

bool xfer_fast_eligible(const Transfer& t) {
    if (xfer_force_ring != 0 || t.ascii || t.nstages != 0 || t.sock < 0) return false;
    // sendfile reads from a file only; a receive can go anywhere.
    return t.dir == XferDir::Recv || t.regular;
}

void xfer_pump(Transfer& t) {
    // Keys now reach the transfer's waits; one noted before it does not count.
    t.ring = &the_ring;
    intr_set_wakeup(ring_wakeup);
    t.bytes = 0;
    t.taken = 0;
    t.net_err = 0;
    t.local_err = 0;
    t.end = XferEnd::Done;
    t.t0 = Transfer::Clock::now();
    // A file sent is read once, front to back: a larger read-ahead keeps a
    // disk ahead of the network.
    if (t.dir == XferDir::Send && t.regular) (void)posix_fadvise(t.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    t.fast = xfer_fast_eligible(t);
    if (t.fast) {
        if (t.dir == XferDir::Send) {
            fast_send(t);
        } else {
            fast_recv(t);
        }
        // As on the ring: the server's transfer ends on the closed data
        // connection before the abort reaches it.
        if (t.end == XferEnd::Interrupted) net_shutdown(t.sock, SHUT_RDWR);
        t.taken = t.bytes;
    } else {
        ring_pump(t);
    }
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
