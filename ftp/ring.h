// The ring of four transfer buffers shared by the main thread and one
// worker. A buffer is either free (the main thread may fill it) or full
// (the worker may empty it); both sides go round 0, 1, 2, 3, 0, ... A worker
// that fails, or a main thread that aborts, cancels the ring: every wait
// returns at once, so neither side can be left holding a buffer the other
// waits for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

struct Ring {
    static constexpr int NBUF = 4;
    static constexpr size_t BLOCK = 8192;    // bytes asked of one read
    // Binary data without a stage goes in wider blocks: on a network slower
    // than the client each block costs two thread hand-overs, whatever its
    // size. A wide block received is handed on after WIDE_WAIT_MS even when
    // not yet whole, so a slow network still moves the meter and the marks.
    static constexpr size_t WIDE_BLOCK = 262144;
    // Text whose stages take any block (line ends, a translation table)
    // goes in blocks this wide: a read or receive and a hand-over per
    // 8192 bytes cost a text transfer more than its conversion. Hash marks
    // still count 8192 bytes each; a text file's end-of-file mark is its
    // last byte, whatever the block.
    static constexpr size_t TEXT_BLOCK = 65536;
    static constexpr int WIDE_WAIT_MS = 250;
    static constexpr size_t SIZE = WIDE_BLOCK;  // also room for a block with every LF doubled
    static_assert(SIZE >= 2 * BLOCK);

    alignas(64) char buf[NBUF][SIZE];

    // Main thread. 0: buffer i is ours; -1: cancelled or the worker failed;
    // -2: an interrupt key was noted (only when interruptible).
    int acquire_free(int i, bool interruptible);
    // Hand buffer i to the worker holding n > 0 bytes of data.
    void release_full(int i, size_t n);
    // Hand buffer i to the worker as the end of data (after the last
    // block, a failed read or receive alike: the worker completes its end).
    void release_end(int i);
    // Worker. false when the ring was cancelled.
    bool acquire_full(int i);
    // Worker, holding buffer i: the bytes it holds; 0 for the end of data.
    size_t held(int i) const { return cnt_[i]; }
    void release_free(int i);
    // Worker: is buffer i already full (a look, no ownership)?
    bool peek_full(int i);
    // Worker, holding buffer i: how many buffers from i on (i included, in
    // ring order, at most max) are full and hold data. A full buffer stays
    // the worker's until it gives it back, so all of them are its to empty.
    int full_run(int i, int max);
    // Worker: give back n buffers from i on, in one go.
    void release_free_run(int i, int n);

    // All free, not cancelled, worker not done. whole: a block with fewer
    // bytes came short because the network paused, and the worker takes it
    // without waiting for a second one (0: no such blocks).
    void reset(size_t whole = 0);
    void fail();         // worker: the transfer cannot go on
    void cancel();       // main: stop the worker
    void finish();       // worker: last act before returning
    // Main: wait until the worker has finished (0) or a key was noted (-2).
    int wait_finished(bool interruptible);
    bool failed();
    void wake();         // wake the main thread's waits (signal thread)

private:
    // How one side's waits have gone (see ring.cpp).
    struct WaitLog {
        int64_t avg_ns = 0;
        unsigned n = 0;
        bool watch_long();
        void note(std::chrono::steady_clock::time_point since);
    };

    // The buffer states and flags are atomics, so that a side that finds
    // its next buffer not ready yet can watch it for a moment without a
    // lock before it goes to sleep. A side sleeps on its own futex word,
    // which its wakers bump: no lock is taken on either side.
    size_t cnt_[NBUF] = {};  // bytes held by a full buffer; 0 the end of data
    size_t whole_ = 0;
    std::atomic<uint32_t> main_seq_{0};
    std::atomic<uint32_t> worker_seq_{0};
    std::atomic<bool> full_[NBUF] = {};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    // What a waiting side waits for, -1 when it does not wait: the main
    // thread a free buffer (or NBUF: the worker's end), the worker a full one.
    std::atomic<int> main_wait_{-1};
    std::atomic<int> worker_wait_{-1};
    // Set while that side sleeps (or is about to) on its futex word.
    std::atomic<bool> main_sleeping_{false};
    std::atomic<bool> worker_sleeping_{false};
    // Each side's own, touched by no other thread.
    WaitLog main_waits_;
    WaitLog worker_waits_;

    bool worker_may_go(int i) const;
    bool main_may_go(int i, bool interruptible) const;
    void wake_worker_if_ready();
    void wake_main_if_ready();
    template <class Ready>
    void wait_until(Ready ready, WaitLog& log, std::atomic<uint32_t>& seq, std::atomic<bool>& sleeping);
};
