// Threads, two-state semaphores and sleeping, as telnet and ftp use them.
#pragma once

#include <limits.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ntk {

// A joinable thread with a chosen stack size (the kernel's minimum is
// applied when the size is smaller).
class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    // Starts body on a new thread; false when it cannot be created.
    bool start(std::function<void()> body, size_t stack_bytes) {
        if (running_) return false;
        auto* payload = new std::function<void()>(std::move(body));
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        if (stack_bytes < minimum) stack_bytes = minimum;
        pthread_attr_setstacksize(&attr, stack_bytes);
        int r = pthread_create(&id_, &attr, trampoline, payload);
        pthread_attr_destroy(&attr);
        if (r != 0) {
            delete payload;
            return false;
        }
        running_ = true;
        return true;
    }
    void join() {
        if (running_ && !pthread_equal(id_, pthread_self())) pthread_join(id_, nullptr);
        running_ = false;
    }
    // Let the thread end on its own (its resources go with it).
    void detach() {
        if (running_) pthread_detach(id_);
        running_ = false;
    }
    bool running() const { return running_; }
    bool is_current() const { return running_ && pthread_equal(id_, pthread_self()); }

private:
    static void* trampoline(void* p) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(p));
        (*body)();
        return nullptr;
    }
    pthread_t id_{};
    bool running_ = false;
};

// Two-state semaphore: post sets it (a second post while set changes
// nothing), wait takes it, blocking while it is clear.
class BinarySemaphore {
public:
    explicit BinarySemaphore(bool set = false) : set_(set) {}
    void post() {
        {
            std::lock_guard<std::mutex> g(lock_);
            set_ = true;
        }
        cv_.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> g(lock_);
        cv_.wait(g, [this] { return set_; });
        set_ = false;
    }
    // Waits at most ms milliseconds; true when taken.
    bool wait_for(long ms) {
        std::unique_lock<std::mutex> g(lock_);
        if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return set_; })) return false;
        set_ = false;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_;
};

inline void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace ntk
