#include "ftp/ring.h"

#include "ftp/intr.h"

// Each side notes when it sleeps, and the other side wakes it only then:
// a transfer hands over hundreds of thousands of blocks, and a wake-up
// nobody waits for is a system call wasted.

void Ring::reset() {
    std::lock_guard<std::mutex> lk(m_);
    for (bool& f : full_) f = false;
    for (long& c : cnt) c = 0;
    cancelled_ = failed_ = finished_ = main_waiting_ = worker_waiting_ = false;
}

int Ring::acquire_free(int i, bool interruptible) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (cancelled_ || failed_) return -1;
        if (interruptible && intr_pending()) return -2;
        if (!full_[i]) return 0;
        main_waiting_ = true;
        bool wake = worker_waiting_;
        if (wake) cv_.notify_all();
        cv_.wait(lk);
        main_waiting_ = false;
    }
}

void Ring::release_full(int i) {
    bool wake;
    {
        std::lock_guard<std::mutex> lk(m_);
        full_[i] = true;
        wake = worker_waiting_;
    }
    if (wake) cv_.notify_all();
}

bool Ring::acquire_full(int i) {
    std::unique_lock<std::mutex> lk(m_);
    if (full_[i] || cancelled_) return !cancelled_;
    // Asleep, wake for two blocks rather than one: half the wake-ups when
    // the disk keeps up with the network. The end-of-data block, or a main
    // thread waiting for a free buffer (all four full), ends the wait too.
    int next = (i + 1) % NBUF;
    worker_waiting_ = true;
    if (main_waiting_) cv_.notify_all();
    cv_.wait(lk, [&] { return cancelled_ || (full_[i] && (full_[next] || cnt[i] <= 0 || main_waiting_)); });
    worker_waiting_ = false;
    return !cancelled_;
}

void Ring::release_free(int i) {
    bool wake;
    {
        std::lock_guard<std::mutex> lk(m_);
        full_[i] = false;
        wake = main_waiting_;
    }
    if (wake) cv_.notify_all();
}

bool Ring::peek_full(int i) {
    std::lock_guard<std::mutex> lk(m_);
    return full_[i] && cnt[i] > 0;
}

void Ring::fail() {
    {
        std::lock_guard<std::mutex> lk(m_);
        failed_ = true;
    }
    cv_.notify_all();
}

void Ring::cancel() {
    {
        std::lock_guard<std::mutex> lk(m_);
        cancelled_ = true;
    }
    cv_.notify_all();
}

void Ring::finish() {
    {
        std::lock_guard<std::mutex> lk(m_);
        finished_ = true;
    }
    cv_.notify_all();
}

int Ring::wait_finished(bool interruptible) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (finished_) return 0;
        if (interruptible && intr_pending()) return -2;
        main_waiting_ = true;
        cv_.wait(lk);
        main_waiting_ = false;
    }
}

bool Ring::failed() {
    std::lock_guard<std::mutex> lk(m_);
    return failed_;
}

void Ring::wake() {
    { std::lock_guard<std::mutex> lk(m_); }
    cv_.notify_all();
}
