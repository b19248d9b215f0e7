// The ring of four transfer buffers shared by the main thread and one
// worker. A buffer is either free (the main thread may fill it) or full
// (the worker may empty it); both sides go round 0, 1, 2, 3, 0, ... A worker
// that fails, or a main thread that aborts, cancels the ring: every wait
// returns at once, so neither side can be left holding a buffer the other
// waits for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct Ring {
    static constexpr int NBUF = 4;
    static constexpr size_t SIZE = 16384;  // room for a block with every LF doubled
    static constexpr size_t BLOCK = 8192;  // bytes asked of one read

    alignas(64) char buf[NBUF][SIZE];
    long cnt[NBUF] = {};  // bytes held; 0 end of data, negative a receive error

    // Main thread. 0: buffer i is ours; -1: cancelled or the worker failed;
    // -2: an interrupt key was noted (only when interruptible).
    int acquire_free(int i, bool interruptible);
    void release_full(int i);
    // Worker. false when the ring was cancelled.
    bool acquire_full(int i);
    void release_free(int i);
    // Worker: is buffer i already full (a look, no ownership)?
    bool peek_full(int i);

    void reset();        // all free, not cancelled, worker not done
    void fail();         // worker: the transfer cannot go on
    void cancel();       // main: stop the worker
    void finish();       // worker: last act before returning
    // Main: wait until the worker has finished (0) or a key was noted (-2).
    int wait_finished(bool interruptible);
    bool failed();
    void wake();         // wake the main thread's waits (signal thread)

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool full_[NBUF] = {};
    bool cancelled_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool main_waiting_ = false;    // the main thread sleeps in a wait
    bool worker_waiting_ = false;  // the worker sleeps for a full buffer
};
