// Concurrent lookups keep per-thread results and error codes.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <string>
#include <thread>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"

namespace {


// Needs a non-null entry with at least one address; the worker tests for null before it calls
// this.
std::string first_addr(const hostres::hostent* h) {
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf);
}

class Threads : public hostres_test::NsdSuite<56> {
protected:
    void SetUp() override {
        HOSTRES_NEED_ROOT();
        use_server();
    }
};

TEST_F(Threads, EachThreadKeepsItsOwnEntry) {
    constexpr int rounds = 20;
    std::barrier sync(2);
    auto worker = [&](const char* name, const char* want, bool* ok) {
        *ok = true;
        for (int i = 0; i < rounds; ++i) {
            hostres::hostent* h = GETHOSTBYNAME(name);
            sync.arrive_and_wait();  // the other thread has looked up its own name
            // A mismatch is only noted. Leaving the loop early would strand the other thread at
            // the barrier.
            if (h == nullptr || first_addr(h) != want || std::string(h->h_name) != name) *ok = false;
            // Holds both threads until each has checked its entry, so that no lookup of the next
            // round runs during a check.
            sync.arrive_and_wait();
        }
    };
    bool ok_a = false, ok_b = false;
    std::thread a(worker, "single.test.example", "10.1.0.1", &ok_a);
    std::thread b(worker, "web.sub.test.example", "10.3.0.1", &ok_b);
    a.join();
    b.join();
    EXPECT_TRUE(ok_a);
    EXPECT_TRUE(ok_b);
}

TEST_F(Threads, TcpHErrnoIsPerThread) {
    std::barrier sync(2);
    int32_t got_a = -1, got_b = -1;
    std::thread a([&] {
        // EXPECT is used because a failing ASSERT would return from the lambda, and the other
        // thread would wait for ever.
        EXPECT_EQ(GETHOSTBYNAME("missing.test.example"), nullptr);
        sync.arrive_and_wait();  // b's failure comes after a's
        sync.arrive_and_wait();
        // Read after b has failed with NO_DATA: a code shared by the threads would show that here
        // and not HOST_NOT_FOUND.
        got_a = TCP_H_ERRNO();
    });
    std::thread b([&] {
        sync.arrive_and_wait();
        EXPECT_EQ(GETHOSTBYNAME("nodata.test.example"), nullptr);
        sync.arrive_and_wait();
        got_b = TCP_H_ERRNO();
    });
    a.join();
    b.join();
    EXPECT_EQ(got_a, hostres::HOST_NOT_FOUND);
    EXPECT_EQ(got_b, hostres::NO_DATA);
    EXPECT_EQ(H_ERRNO, hostres::NO_DATA);  // the process-wide code: last writer
}

// Threads look up in the hosts file's parsed copy while the file changes
// under them: each finds its entry in whichever copy it reads, and a copy
// replaced by another thread is not freed under it.
TEST(ThreadsHostsFile, LookupsWhileTheFileChanges) {
    hostres_test::EtcScope etc;
    const std::string path = etc.dir.file("hosts");
    etc.dir.write("hosts", "10.20.0.1 alpha\n10.20.0.2 beta\n10.20.0.3 gamma\n10.20.0.4 delta\n");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto worker = [&](const char* name, const char* want) {
        for (int i = 0; i < 2000 && !stop; ++i) {
            hostres::hostent* h = _GETHTBYNAME(name);
            if (h == nullptr || first_addr(h) != want) ++wrong;
        }
    };
    std::thread a(worker, "alpha", "10.20.0.1"), b(worker, "beta", "10.20.0.2"), c(worker, "gamma", "10.20.0.3"),
        d(worker, "delta", "10.20.0.4");
    // New times make every reader take a fresh copy.
    for (int i = 0; i < 200; ++i) {
        const timespec t[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), t, 0);
    }
    stop = true;
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
