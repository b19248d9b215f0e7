// bsdselect: ready sets, the time-out, the 2048-socket bound.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ftp/socket16/sockets.h"
#include "ftp/socket16/tests/fake_driver.h"
#include "testing/skip.h"

namespace {

using sock16::bsd_fd_add;
using sock16::bsd_fd_has;
using sock16::bsd_fd_set;
using sock16::bsd_fd_zero;

struct Pair {
    int a = -1, b = -1;
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, &a), 0); }
    ~Pair() {
        ::close(a);
        ::close(b);
    }
};

// Sockets of the tests come from socketpair(), not from the layer, so the
// layer is started by hand.
struct BsdSelect : testing::Test {
    void SetUp() override { ASSERT_EQ(sock16::sock_startup(), 0); }
};

bool empty(const bsd_fd_set& s) {
    for (auto w : s.bits)
        if (w) return false;
    return true;
}

TEST_F(BsdSelect, NotReadyBeforeTimeoutLeavesEmptySet) {
    FakeDriver fake;
    bsd_fd_set r;
    bsd_fd_zero(&r);
    bsd_fd_add(5, &r);
    timeval tv{2, 500000};
    EXPECT_EQ(sock16::bsdselect(6, &r, nullptr, nullptr, &tv), 0);
    EXPECT_TRUE(empty(r));
    EXPECT_EQ(FakeDriver::last_timeout, 2500);
    EXPECT_EQ(FakeDriver::last_counts[0], 1);

    bsd_fd_add(5, &r);
    EXPECT_EQ(sock16::bsdselect(6, &r, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(FakeDriver::last_timeout, -1);  // no record: no limit
}

TEST_F(BsdSelect, GroupsReadThenWriteThenException) {
    FakeDriver fake;
    bsd_fd_set r, w, e;
    bsd_fd_zero(&r);
    bsd_fd_zero(&w);
    bsd_fd_zero(&e);
    bsd_fd_add(3, &r);
    bsd_fd_add(4, &r);
    bsd_fd_add(7, &w);
    timeval tv{0, 1999};  // rounds down to 1 ms
    sock16::bsdselect(10, &r, &w, &e, &tv);
    EXPECT_EQ(FakeDriver::last_counts[0], 2);
    EXPECT_EQ(FakeDriver::last_counts[1], 1);
    EXPECT_EQ(FakeDriver::last_counts[2], 0);
    EXPECT_EQ(FakeDriver::last_timeout, 1);
}

TEST_F(BsdSelect, OnlyReadySocketsStaySet) {
    Pair ready, idle;
    ASSERT_EQ(::write(ready.b, "x", 1), 1);
    bsd_fd_set r, w;
    bsd_fd_zero(&r);
    bsd_fd_zero(&w);
    bsd_fd_add(ready.a, &r);
    bsd_fd_add(idle.a, &r);
    bsd_fd_add(idle.b, &w);  // an idle stream is writable
    timeval tv{1, 0};
    int n = sock16::bsdselect(sock16::BSD_FD_SETSIZE, &r, &w, nullptr, &tv);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(bsd_fd_has(ready.a, &r));
    EXPECT_FALSE(bsd_fd_has(idle.a, &r));
    EXPECT_TRUE(bsd_fd_has(idle.b, &w));
}

TEST_F(BsdSelect, RealTimeoutAndPeerClosedCountsAsReadable) {
    Pair p;
    bsd_fd_set r;
    bsd_fd_zero(&r);
    bsd_fd_add(p.a, &r);
    timeval tv{0, 20000};
    EXPECT_EQ(sock16::bsdselect(p.a + 1, &r, nullptr, nullptr, &tv), 0);
    EXPECT_TRUE(empty(r));

    ::shutdown(p.b, SHUT_WR);  // end of stream: recv would return 0 at once
    bsd_fd_add(p.a, &r);
    EXPECT_EQ(sock16::bsdselect(p.a + 1, &r, nullptr, nullptr, &tv), 1);
    EXPECT_TRUE(bsd_fd_has(p.a, &r));
}

TEST_F(BsdSelect, BoundOf2048Sockets) {
    rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    if (rl.rlim_max < 2049) NTK_SKIP_MISSING("descriptor limit below 2049");
    rl.rlim_cur = rl.rlim_max < 4096 ? rl.rlim_max : 4096;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);

    Pair p;
    ASSERT_EQ(::write(p.b, "x", 1), 1);
    ASSERT_EQ(::dup2(p.a, 2047), 2047);
    bsd_fd_set r;
    bsd_fd_zero(&r);
    bsd_fd_add(2047, &r);
    timeval tv{0, 0};
    // The highest socket of the set is seen with a count of 2048 or more...
    EXPECT_EQ(sock16::bsdselect(5000, &r, nullptr, nullptr, &tv), 1);
    EXPECT_TRUE(bsd_fd_has(2047, &r));
    // ...but not when the count stops below it.
    EXPECT_EQ(sock16::bsdselect(2047, &r, nullptr, nullptr, &tv), 0);
    EXPECT_TRUE(bsd_fd_has(2047, &r));  // not looked at, left as given
    // Socket numbers from 2048 on cannot be put in a set at all.
    bsd_fd_add(2048, &r);
    EXPECT_FALSE(bsd_fd_has(2048, &r));
    ::close(2047);
}

TEST_F(BsdSelect, NegativeTimeoutIsInvalid) {
    FakeDriver fake;
    bsd_fd_set r;
    bsd_fd_zero(&r);
    timeval tv{-1, 0};
    EXPECT_EQ(sock16::bsdselect(1, &r, nullptr, nullptr, &tv), -1);
    EXPECT_EQ(sock16::tcperrno(), 22);
    EXPECT_TRUE(FakeDriver::functions.empty());
}

}  // namespace
