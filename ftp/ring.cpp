#include "ftp/ring.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ftp/intr.h"

// A side whose next buffer is not ready first watches it for a few
// microseconds: the other side is usually about to hand it over, and a
// sleep and wake-up cost both threads a system call and a context switch,
// hundreds of thousands of times a transfer. Only then does it note that it
// sleeps, and the other side wakes it only when what it waits for has come.
//
// Lost wake-ups: the sleeper sets its sleeping flag and then looks at the
// buffers; the other side changes a buffer and then looks at the flag. All
// of these are sequentially consistent, so at least one of them sees the
// other's store, and the waker takes the lock before it notifies, which it
// can only get once the sleeper is inside its wait.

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
// briefly, except every eighth wait, which still watches long and so
// notices when waits turn short again (a sleep's own wake-up delay would
// otherwise keep the mean long).
bool Ring::WaitLog::watch_long() { return avg_ns < LONG_WAIT_NS || (++n & 7) == 0; }

void Ring::WaitLog::note(Clock::time_point since) {
    int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count();
    avg_ns += (std::min<int64_t>(ns, 4 * LONG_WAIT_NS) - avg_ns) / 8;
}

// Watch, then sleep on cv until ready(). The sleeping flag is set before
// each look (see the lost wake-up note above).
template <class Ready>
void Ring::wait_until(Ready ready, WaitLog& log, std::condition_variable& cv, std::atomic<bool>& sleeping) {
    bool long_watch = log.watch_long();
    auto t0 = long_watch ? Clock::now() : Clock::time_point{};
    if (!watch(ready, long_watch ? SPIN_LONG : SPIN_SHORT)) {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            sleeping.store(true);
            if (ready()) break;
            cv.wait(lk);
        }
        sleeping.store(false);
    }
    if (long_watch) log.note(t0);
}

void Ring::reset() {
    for (auto& f : full_) f.store(false);
    for (long& c : cnt) c = 0;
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
// or a main thread waiting for a free buffer (all of them full), ends the
// wait too.
bool Ring::worker_may_go(int i) const {
    if (cancelled_.load()) return true;
    if (!full_[i].load()) return false;
    int m = main_wait_.load();
    return full_[(i + 1) % NBUF].load() || cnt[i] <= 0 || (m >= 0 && m < NBUF);
}

bool Ring::main_may_go(int i, bool interruptible) const {
    return cancelled_.load() || failed_.load() || (interruptible && intr_pending()) || !full_[i].load();
}

void Ring::wake_worker_if_ready() {
    if (!worker_sleeping_.load()) return;
    int w = worker_wait_.load();
    if (w < 0 || !worker_may_go(w)) return;
    { std::lock_guard<std::mutex> lk(m_); }
    worker_cv_.notify_one();
}

void Ring::wake_main_if_ready() {
    if (!main_sleeping_.load()) return;
    int m = main_wait_.load();
    if (m < 0 || m >= NBUF || full_[m].load()) return;
    { std::lock_guard<std::mutex> lk(m_); }
    main_cv_.notify_one();
}

int Ring::acquire_free(int i, bool interruptible) {
    if (!main_may_go(i, interruptible)) {
        main_wait_.store(i);
        // The worker may sleep waiting for a second block; with the main
        // thread waiting, one is enough.
        wake_worker_if_ready();
        wait_until([&] { return main_may_go(i, interruptible); }, main_waits_, main_cv_, main_sleeping_);
        main_wait_.store(-1);
    }
    if (cancelled_.load() || failed_.load()) return -1;
    if (interruptible && intr_pending()) return -2;
    return 0;
}

void Ring::release_full(int i) {
    full_[i].store(true);
    wake_worker_if_ready();
}

bool Ring::acquire_full(int i) {
    // A block already there is taken at once.
    if (!full_[i].load() && !cancelled_.load()) {
        worker_wait_.store(i);
        wait_until([&] { return worker_may_go(i); }, worker_waits_, worker_cv_, worker_sleeping_);
        worker_wait_.store(-1);
    }
    return !cancelled_.load();
}

void Ring::release_free(int i) { release_free_run(i, 1); }

bool Ring::peek_full(int i) { return full_[i].load() && cnt[i] > 0; }

int Ring::full_run(int i, int max) {
    int n = 0;
    while (n < max) {
        int j = (i + n) % NBUF;
        if (!full_[j].load() || cnt[j] <= 0) break;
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
    { std::lock_guard<std::mutex> lk(m_); }
    main_cv_.notify_all();
    worker_cv_.notify_all();
}

void Ring::cancel() {
    cancelled_.store(true);
    { std::lock_guard<std::mutex> lk(m_); }
    main_cv_.notify_all();
    worker_cv_.notify_all();
}

void Ring::finish() {
    finished_.store(true);
    { std::lock_guard<std::mutex> lk(m_); }
    main_cv_.notify_all();
}

int Ring::wait_finished(bool interruptible) {
    std::unique_lock<std::mutex> lk(m_);
    main_wait_.store(NBUF);
    int r = 0;
    for (;;) {
        if (finished_.load()) break;
        if (interruptible && intr_pending()) {
            r = -2;
            break;
        }
        main_cv_.wait(lk);
    }
    main_wait_.store(-1);
    return r;
}

bool Ring::failed() { return failed_.load(); }

void Ring::wake() {
    { std::lock_guard<std::mutex> lk(m_); }
    main_cv_.notify_all();
}
