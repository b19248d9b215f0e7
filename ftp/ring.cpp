#include "ftp/ring.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "ftp/intr.h"

// A side whose next buffer is not ready first watches it for a few
// microseconds: the other side is usually about to hand it over, and a
// sleep and wake-up cost both threads a system call and a context switch,
// hundreds of thousands of times a transfer. Only then does it note that it
// sleeps, and the other side wakes it only when what it waits for has come.
//
// Lost wake-ups: the sleeper sets its sleeping flag, reads its futex word
// and then looks at the buffers; the other side changes a buffer, looks at
// the flag and, when set, bumps the word before FUTEX_WAKE. All of these
// are sequentially consistent, so at least one of them sees the other's
// store; a bump after the sleeper read its word makes FUTEX_WAIT return at
// once. A condition variable would cost a mutex and, on every wake-up, an
// extra system call for the waiter's re-locking.

namespace {
using Clock = std::chrono::steady_clock;

// How long a side watches before it sleeps, in pauses, chosen from how long
// its recent waits took: while they are short (the other thread is about to
// hand the buffer over) watching beats sleeping; once they are long (the
// data comes at the network's or the disk's pace, not the other thread's) a
// watch is wasted, and a transfer over a real network would spin away most
// of a core.
constexpr int SPIN_LONG = 1000;  // some tens of microseconds, a few blocks' time
constexpr int SPIN_SHORT = 16;
constexpr int64_t LONG_WAIT_NS = 25000;
constexpr unsigned PROBE = 64;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

uint32_t* futex_word(std::atomic<uint32_t>& w) { return reinterpret_cast<uint32_t*>(&w); }

void futex_sleep(std::atomic<uint32_t>& w, uint32_t seen) {
    // EAGAIN (the word moved) and EINTR just send the caller round its loop.
    syscall(SYS_futex, futex_word(w), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t>& w) {
    w.fetch_add(1);
    syscall(SYS_futex, futex_word(w), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Wake the side sleeping on w, if it sleeps. The flag is taken down by the
// waker, so that the blocks that follow before the sleeper has run again
// do not each cost a FUTEX_WAKE; the sleeper sets it again before it
// looks once more.
void wake_sleeper(std::atomic<uint32_t>& w, std::atomic<bool>& sleeping) {
    if (sleeping.exchange(false)) futex_wake_all(w);
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Watch for ready() for at most budget pauses.
template <class Ready>
bool watch(Ready ready, int budget) {
    for (int k = budget; k > 0; --k) {
        if (ready()) return true;
        cpu_relax();
    }
    return ready();
}
}  // namespace

// A side's record of its waits: a running mean (weight 1/8 for the newest)
// of those it watched through. While the mean says long it watches only
// briefly, except one wait in PROBE, which still watches long and so
// notices when waits turn short again (a sleep's own wake-up delay would
// otherwise keep the mean long). A probe costs a long watch's spin; at the
// network's pace nearly all of them are wasted, so they are rare, and one
// that finds the other side quick is believed at once.
bool Ring::WaitLog::watch_long() { return avg_ns < LONG_WAIT_NS || (++n % PROBE) == 0; }

void Ring::WaitLog::note(Clock::time_point since) {
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count();
    if (ns < LONG_WAIT_NS && avg_ns >= LONG_WAIT_NS) {
        avg_ns = ns;
        return;
    }
    avg_ns += (std::min<int64_t>(ns, 4 * LONG_WAIT_NS) - avg_ns) / 8;
}

// Watch, then sleep on seq until ready(). The sleeping flag is set and the
// word read before each look (see the lost wake-up note above).
template <class Ready>
void Ring::wait_until(Ready ready, WaitLog& log, std::atomic<uint32_t>& seq, std::atomic<bool>& sleeping) {
    bool long_watch = log.watch_long();
    auto t0 = long_watch ? Clock::now() : Clock::time_point{};
    if (!watch(ready, long_watch ? SPIN_LONG : SPIN_SHORT)) {
        for (;;) {
            sleeping.store(true);
            uint32_t seen = seq.load();
            if (ready()) break;
            // A waker that took the flag down meanwhile woke for something
            // else: look again with the flag up, or the next waker would
            // find it down and leave this side asleep.
            if (sleeping.load()) futex_sleep(seq, seen);
        }
        sleeping.store(false);
    }
    if (long_watch) log.note(t0);
}

void Ring::reset(size_t whole) {
    for (auto& f : full_) f.store(false);
    for (size_t& c : cnt_) c = 0;
    whole_ = whole;
    cancelled_.store(false);
    failed_.store(false);
    finished_.store(false);
    main_wait_.store(-1);
    worker_wait_.store(-1);
    main_sleeping_.store(false);
    worker_sleeping_.store(false);
    main_waits_ = {};
    worker_waits_ = {};
}

// Asleep, the worker wakes for two blocks rather than one: half the
// wake-ups when the disk keeps up with the network. The end-of-data block,
// a block cut short by a pause of the network, or a main thread waiting
// for a free buffer (all of them full), ends the wait too.
bool Ring::worker_may_go(int i) const {
    if (cancelled_.load()) return true;
    if (!full_[i].load()) return false;
    int m = main_wait_.load();
    return full_[(i + 1) % NBUF].load() || cnt_[i] == 0 || cnt_[i] < whole_ || (m >= 0 && m < NBUF);
}

bool Ring::main_may_go(int i, bool interruptible) const {
    return cancelled_.load() || failed_.load() || (interruptible && intr_pending()) || !full_[i].load();
}

void Ring::wake_worker_if_ready() {
    if (!worker_sleeping_.load()) return;
    int w = worker_wait_.load();
    if (w < 0 || !worker_may_go(w)) return;
    wake_sleeper(worker_seq_, worker_sleeping_);
}

void Ring::wake_main_if_ready() {
    if (!main_sleeping_.load()) return;
    int m = main_wait_.load();
    if (m < 0 || m >= NBUF || full_[m].load()) return;
    wake_sleeper(main_seq_, main_sleeping_);
}

int Ring::acquire_free(int i, bool interruptible) {
    if (!main_may_go(i, interruptible)) {
        main_wait_.store(i);
        // The worker may sleep waiting for a second block; with the main
        // thread waiting, one is enough.
        wake_worker_if_ready();
        wait_until([&] { return main_may_go(i, interruptible); }, main_waits_, main_seq_, main_sleeping_);
        main_wait_.store(-1);
    }
    if (cancelled_.load() || failed_.load()) return -1;
    if (interruptible && intr_pending()) return -2;
    return 0;
}

void Ring::release_full(int i, size_t n) {
    // The count is the worker's once the buffer is full: the store below
    // publishes it.
    cnt_[i] = n;
    full_[i].store(true);
    wake_worker_if_ready();
}

void Ring::release_end(int i) { release_full(i, 0); }

bool Ring::acquire_full(int i) {
    // A block already there is taken at once.
    if (!full_[i].load() && !cancelled_.load()) {
        worker_wait_.store(i);
        wait_until([&] { return worker_may_go(i); }, worker_waits_, worker_seq_, worker_sleeping_);
        worker_wait_.store(-1);
    }
    return !cancelled_.load();
}

void Ring::release_free(int i) { release_free_run(i, 1); }

bool Ring::peek_full(int i) { return full_[i].load() && cnt_[i] > 0; }

int Ring::full_run(int i, int max) {
    int n = 0;
    while (n < max) {
        int j = (i + n) % NBUF;
        if (!full_[j].load() || cnt_[j] == 0) break;
        ++n;
    }
    return n;
}

void Ring::release_free_run(int i, int n) {
    for (int k = 0; k < n; ++k) full_[(i + k) % NBUF].store(false);
    wake_main_if_ready();
}

void Ring::fail() {
    failed_.store(true);
    wake_sleeper(main_seq_, main_sleeping_);
    wake_sleeper(worker_seq_, worker_sleeping_);
}

void Ring::cancel() {
    cancelled_.store(true);
    wake_sleeper(main_seq_, main_sleeping_);
    wake_sleeper(worker_seq_, worker_sleeping_);
}

void Ring::finish() {
    finished_.store(true);
    wake_sleeper(main_seq_, main_sleeping_);
}

int Ring::wait_finished(bool interruptible) {
    main_wait_.store(NBUF);
    int r = 0;
    for (;;) {
        main_sleeping_.store(true);
        uint32_t seen = main_seq_.load();
        if (finished_.load()) break;
        if (interruptible && intr_pending()) {
            r = -2;
            break;
        }
        if (main_sleeping_.load()) futex_sleep(main_seq_, seen);
    }
    main_sleeping_.store(false);
    main_wait_.store(-1);
    return r;
}

bool Ring::failed() { return failed_.load(); }

// From the signal thread, after it noted the key: the same order as the
// worker's wakes (state first, then the flag).
void Ring::wake() { wake_sleeper(main_seq_, main_sleeping_); }
