// The ring under two threads: order, cancellation from either side.
#include "ftp/ring.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "ftp/intr.h"

namespace {
Ring ring;

TEST(Ring, BlocksArriveInOrderAndWhole) {
    ring.reset();
    std::vector<long> seen;
    std::thread worker([&] {
        for (int i = 0;; i = (i + 1) % Ring::NBUF) {
            if (!ring.acquire_full(i)) break;
            long n = static_cast<long>(ring.held(i));
            if (n > 0) {
                // Each block carries its own number in every byte.
                EXPECT_EQ(static_cast<unsigned char>(ring.buf[i][0]),
                          static_cast<unsigned char>(ring.buf[i][n - 1]));
                seen.push_back(static_cast<unsigned char>(ring.buf[i][0]));
            }
            ring.release_free(i);
            if (n <= 0) break;
        }
        ring.finish();
    });
    for (int k = 0; k <= 1000; ++k) {
        int i = k % Ring::NBUF;
        ASSERT_EQ(ring.acquire_free(i, false), 0);
        long n = k == 1000 ? 0 : 100 + k;
        std::memset(ring.buf[i], k % 256, static_cast<size_t>(n));
        if (n > 0) {
            ring.release_full(i, static_cast<size_t>(n));
        } else {
            ring.release_end(i);
        }
    }
    EXPECT_EQ(ring.wait_finished(false), 0);
    worker.join();
    ASSERT_EQ(seen.size(), 1000u);
    for (int k = 0; k < 1000; ++k) EXPECT_EQ(seen[k], k % 256);
}

// Both sides switch between watching and sleeping as their waits turn long
// (a slow peer) and short again: no block may be lost, doubled or reordered
// on the way, and neither side may be left asleep.
TEST(Ring, BlocksSurviveWaitsTurningLongAndShort) {
    using std::chrono::microseconds;
    ring.reset();
    constexpr int N = 3000;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0;; i = (i + 1) % Ring::NBUF) {
            if (!ring.acquire_full(i)) break;
            long n = static_cast<long>(ring.held(i));
            if (n > 0) seen.push_back(static_cast<unsigned char>(ring.buf[i][0]));
            ring.release_free(i);
            if (n <= 0) break;
            // A slow disk now and then: the main thread's waits turn long.
            int k = static_cast<int>(seen.size());
            if (k % 500 >= 250 && k % 5 == 0) std::this_thread::sleep_for(microseconds(150));
        }
        ring.finish();
    });
    for (int k = 0; k <= N; ++k) {
        int i = k % Ring::NBUF;
        ASSERT_EQ(ring.acquire_free(i, false), 0);
        long n = k == N ? 0 : 1;
        ring.buf[i][0] = static_cast<char>(k % 256);
        if (n > 0) {
            ring.release_full(i, static_cast<size_t>(n));
        } else {
            ring.release_end(i);
        }
        // A slow network now and then: the worker's waits turn long.
        if (k % 700 < 200 && k % 3 == 0) std::this_thread::sleep_for(microseconds(120));
    }
    EXPECT_EQ(ring.wait_finished(false), 0);
    worker.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) ASSERT_EQ(seen[k], k % 256) << "block " << k;
}

TEST(Ring, WorkerFailureReleasesTheMainThread) {
    ring.reset();
    std::thread worker([&] {
        // Take one block, then fail while the main thread waits for a free buffer.
        ASSERT_TRUE(ring.acquire_full(0));
        ring.fail();
        ring.finish();
    });
    int got = 0;
    for (int k = 0; k < 100 && got == 0; ++k) {
        got = ring.acquire_free(k % Ring::NBUF, false);
        if (got == 0) {
            ring.release_full(k % Ring::NBUF, 10);
        }
    }
    EXPECT_EQ(got, -1);
    EXPECT_EQ(ring.wait_finished(false), 0);
    worker.join();
    EXPECT_TRUE(ring.failed());
}

TEST(Ring, CancelEndsAWaitingWorker) {
    ring.reset();
    std::thread worker([&] {
        EXPECT_FALSE(ring.acquire_full(0));
        ring.finish();
    });
    ring.cancel();
    worker.join();
    EXPECT_EQ(ring.acquire_free(0, false), -1);
}

// Every way a sleeping side is released, with the side asleep on its futex
// (well past its watch) when the other acts: none may be left sleeping.
void fill_ring() {
    for (int i = 0; i < Ring::NBUF; ++i) {
        ASSERT_EQ(ring.acquire_free(i, false), 0);
        ring.release_full(i, 1);
    }
}

void press_ctrl_c() {
    intr_set(IntrMode::Handler);
    kill(getpid(), SIGINT);
}

struct Release {
    const char* what;
    std::function<void()> before;  // on the test thread, before the sleeper starts
    std::function<int()> sleeper;  // returns what its wait returned
    std::function<void()> act;     // the other side, once the sleeper sleeps
    int expect;
};

TEST(Ring, EverySleeperIsReleased) {
    // Before any thread of this test: the keys are blocked in all of them.
    intr_start();
    intr_set_wakeup([] { ring.wake(); });
    const Release cases[] = {
        {"worker waiting for a block, main cancels", [] {},
         [] { return ring.acquire_full(0) ? 1 : 0; }, [] { ring.cancel(); }, 0},
        {"main waiting on a full ring, worker gives one back", fill_ring,
         [] { return ring.acquire_free(0, false); },
         [] {
             ASSERT_TRUE(ring.acquire_full(0));
             ring.release_free(0);
         }, 0},
        {"main waiting on a full ring, worker fails", fill_ring,
         [] { return ring.acquire_free(0, false); }, [] { ring.fail(); }, -1},
        {"main waiting on a full ring, a key", fill_ring,
         [] { return ring.acquire_free(0, true); }, press_ctrl_c, -2},
        {"main waiting for the worker's end, it finishes", [] {},
         [] { return ring.wait_finished(false); }, [] { ring.finish(); }, 0},
        {"main waiting for the worker's end, a key", [] {},
         [] { return ring.wait_finished(true); }, press_ctrl_c, -2},
    };
    for (const Release& c : cases) {
        SCOPED_TRACE(c.what);
        ring.reset();
        c.before();
        auto done = std::async(std::launch::async, c.sleeper);
        // Far longer than any watch: the sleeper is on its futex by now.
        ASSERT_EQ(done.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
        c.act();
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ring.cancel();  // let the test end
            ring.finish();
            ADD_FAILURE() << "left asleep";
        }
        EXPECT_EQ(done.get(), c.expect);
        intr_take();
        intr_set(IntrMode::Default);
    }
}

// Asleep, the worker waits for a second block; a lone last block goes out
// when the end of data follows it.
TEST(Ring, LoneLastBlockGoesOutWithTheEnd) {
    ring.reset();
    auto took = std::async(std::launch::async, [] { return ring.acquire_full(0) ? ring.full_run(0, 2) : -1; });
    ASSERT_EQ(took.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    ASSERT_EQ(ring.acquire_free(0, false), 0);
    ring.release_full(0, 5);
    EXPECT_EQ(took.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout) << "woke for one block";
    ASSERT_EQ(ring.acquire_free(1, false), 0);
    ring.release_end(1);
    ASSERT_EQ(took.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "left asleep";
    EXPECT_EQ(took.get(), 1);  // the data block alone; the end block comes next
}
}  // namespace
