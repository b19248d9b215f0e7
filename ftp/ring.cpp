#include "ftp/ring.h"

#include "ftp/intr.h"

void Ring::reset() {
    std::lock_guard<std::mutex> lk(m_);
    for (bool& f : full_) f = false;
    for (long& c : cnt) c = 0;
    cancelled_ = failed_ = finished_ = false;
}

int Ring::acquire_free(int i, bool interruptible) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (cancelled_ || failed_) return -1;
        if (interruptible && intr_pending()) return -2;
        if (!full_[i]) return 0;
        cv_.wait(lk);
    }
}

void Ring::release_full(int i) {
    {
        std::lock_guard<std::mutex> lk(m_);
        full_[i] = true;
    }
    cv_.notify_all();
}

bool Ring::acquire_full(int i) {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return cancelled_ || full_[i]; });
    return !cancelled_;
}

void Ring::release_free(int i) {
    {
        std::lock_guard<std::mutex> lk(m_);
        full_[i] = false;
    }
    cv_.notify_all();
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
        cv_.wait(lk);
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
