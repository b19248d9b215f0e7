// The ring under two threads: order, cancellation from either side.
#include "ftp/ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {
Ring ring;

TEST(Ring, BlocksArriveInOrderAndWhole) {
    ring.reset();
    std::vector<long> seen;
    std::thread worker([&] {
        for (int i = 0;; i = (i + 1) % Ring::NBUF) {
            if (!ring.acquire_full(i)) break;
            long n = ring.cnt[i];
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
        ring.cnt[i] = n;
        ring.release_full(i);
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
            long n = ring.cnt[i];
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
        ring.cnt[i] = n;
        ring.release_full(i);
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
            ring.cnt[k % Ring::NBUF] = 10;
            ring.release_full(k % Ring::NBUF);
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
}  // namespace
