// Host name, time of day and the result-through-argument variants.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/time.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

// Checks host name, clock, reentrant lookups and the resolver's send schedule through the
// library's exported calls. Tests set up their surroundings first, by environment variables or an
// EtcScope, and then look at return values, the socket error and the resolver error. The RES_SEND
// tests put fake system calls into ntk::sys_ops, so timing and failures are exact and no real
// server is needed. That table is shared by the process, so each of them puts the real calls back
// before it checks results.
TEST(Gethostname, FromHostnameVariable) {
    ::setenv("HOSTNAME", "tenletters", 1);
    char buf[64];
    // The name has ten characters and needs an eleventh byte for its terminator, so 10 is the
    // largest size that must fail and 11 the smallest that must work.
    EXPECT_EQ(GETHOSTNAME(buf, 10), -1);
    ASSERT_EQ(GETHOSTNAME(buf, 11), 0);
    EXPECT_STREQ(buf, "tenletters");
    ::unsetenv("HOSTNAME");
}

TEST(Gethostname, FallsBackToTheNodeName) {
    ::unsetenv("HOSTNAME");
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    // The expected name ends at the first dot: a node called "box.example.org" is reported as
    // "box". Without a dot strcspn gives the full length.
    const std::string want(u.nodename, std::strcspn(u.nodename, "."));
    char buf[256];
    ASSERT_EQ(GETHOSTNAME(buf, sizeof buf), 0);
    EXPECT_EQ(buf, want);
    // want.size() leaves no room for the terminator, so the fallback must refuse it just as the
    // variable does.
    EXPECT_EQ(GETHOSTNAME(buf, static_cast<int32_t>(want.size())), -1);
}

TEST(Timeofday, ReadsTheUtcClockWhateverTheZone) {
    // One zone at UTC, one behind it and one ahead. A result shifted to local time would be hours
    // outside the before and after readings in the latter two.
    for (const char* tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        hostres::timeval32 tv{};
        // time() reads the coarse clock, which may stand a tick behind the
        // one gettimeofday reads: compare against the same clock.
        ::timeval b{}, a{};
        ::gettimeofday(&b, nullptr);
        ASSERT_EQ(GETTIMEOFDAY(&tv, nullptr), 0);
        ::gettimeofday(&a, nullptr);
        const time_t before = b.tv_sec, after = a.tv_sec;
        EXPECT_GE(static_cast<time_t>(tv.tv_sec), before) << tz;
        EXPECT_LE(static_cast<time_t>(tv.tv_sec), after) << tz;
        EXPECT_LT(tv.tv_usec, 1000000u);
    }
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    hostres::timeval32 plain{}, zoned{};
    const uint16_t zone = 3600;
    ASSERT_EQ(GETTIMEOFDAY(&plain, nullptr), 0);
    ASSERT_EQ(GETTIMEOFDAY(&zoned, &zone), 0);
    // The zone argument is added to the clock as seconds. The two calls are made one after the
    // other and a second may turn between them, hence the tolerance of 1.
    EXPECT_NEAR(static_cast<double>(zoned.tv_sec) - plain.tv_sec, 3600.0, 1.0);
    ::unsetenv("TZ");
}

TEST(Timeofday, SettingReportsTheSystemsRefusal) {
    // An invalid value is refused by the clock without changing it.
    const hostres::timeval32 bad{0, 2000000};
    // The error number is the return value itself, not -1 with errno set. Microseconds must stay
    // below 1000000, so 2000000 is out of range.
    EXPECT_EQ(SETTIMEOFDAY(&bad, nullptr), EINVAL);
    EXPECT_NE(SETTIMEOFDAY(nullptr, nullptr), 0);
}

TEST(ReentrantVariants, NullResultIsABadAddress) {
    hostres_test::EtcScope etc;
    // Cleared before the call, so that the number found afterwards can only come from this call.
    sockcore::sock_set_error(0);
    EXPECT_EQ(GETHOSTBYNAME_R("localhost", nullptr), -1);
    // Socket errors here are the BSD number plus 10000: 14, bad address, becomes 10014.
    EXPECT_EQ(sockcore::sock_error(), 10014);
    sockcore::sock_set_error(0);
    EXPECT_EQ(GETSERVBYNAME_R("ftp", "tcp", nullptr), -1);
    EXPECT_EQ(sockcore::sock_error(), 10014);
    sockcore::sock_set_error(0);
    const char addr[4] = {10, 0, 0, 1};
    EXPECT_EQ(GETHOSTBYADDR_R(addr, 4, 2, nullptr), -1);
    EXPECT_EQ(TCP_H_ERRNO(), 0);
}

TEST(ReentrantVariants, HandBackTheThreadsRecord) {
    hostres_test::EtcScope etc;
    etc.dir.write("services", "ftp 21/tcp\n");
    hostres::servent* s = nullptr;
    ASSERT_EQ(GETSERVBYNAME_R("ftp", "tcp", &s), 0);
    // Pointers are compared, not contents: the variant hands out the very record the plain call
    // returns, so a caller does not own a separate copy.
    EXPECT_EQ(s, GETSERVBYNAME("ftp", "tcp"));
    EXPECT_EQ(GETSERVBYNAME_R("gopher", "tcp", &s), -1);
}

TEST(TcpHErrno, FirstCallGivesAFreshRecord) {
    // Starts at a value the call should not give, so the 0 must have been written by the new
    // thread, which has made no lookup before. The join makes the read below well ordered.
    int32_t got = -7;
    std::thread([&] { got = TCP_H_ERRNO(); }).join();
    EXPECT_EQ(got, 0);
}

TEST(Gethostbyname, NumericNamesAreAddressesWithoutALookup) {
    // No resolv file, and a hosts line for the same text: the entry comes
    // from the text alone, as inet_aton reads it.
    hostres_test::EtcScope etc;
    etc.dir.write("hosts", "10.1.2.3 numeric\n");
    const struct {
        const char* name;
        const char* address;  // null: HOST_NOT_FOUND
    } cases[] = {
        {"192.0.2.1", "192.0.2.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"127.1", "127.0.0.1"},   // a.b: the last part fills 24 bits
        {"0", "0.0.0.0"},
        {"300.1.2.3", nullptr},   // a part past 255
        {"1.2.3.4.5", nullptr},   // five parts
        {"::1", nullptr},         // no IPv4 address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each round, or the HOST_NOT_FOUND of one failing case would satisfy the next.
        H_ERRNO = 0;
        hostres::hostent* h = GETHOSTBYNAME(c.name);
        if (c.address == nullptr) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(TCP_H_ERRNO(), hostres::HOST_NOT_FOUND);
            EXPECT_EQ(H_ERRNO, hostres::HOST_NOT_FOUND);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h->h_name, c.name);
        EXPECT_EQ(h->h_aliases[0], nullptr);
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(h->h_length, 4);
        ASSERT_NE(h->h_addr_list[0], nullptr);
        char buf[INET_ADDRSTRLEN];
        EXPECT_STREQ(::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf), c.address);
        EXPECT_EQ(h->h_addr_list[1], nullptr);
    }
    // Shows that the hosts file was in reach all along, so the numeric cases above did not pass
    // merely because it could not be read.
    EXPECT_STREQ(GETHOSTBYNAME("numeric")->h_name, "numeric");
}

}  // namespace

namespace {

ssize_t unreachable_sendto(int, const void*, size_t, int, const sockaddr*, socklen_t) {
    errno = ENETUNREACH;
    return -1;
}

// Both servers fail at sendto with ENETUNREACH on both passes. The caller must see 10061,
// connection refused, in place of the network error.
TEST(ResSend, NoServerReachableIsConnectionRefused) {
    hostres_test::EtcScope etc("nameserver 127.0.0.1\nnameserver 127.0.0.2\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retry = 2;
    ntk::sys_ops.sendto = unreachable_sendto;
    uint8_t q[512], a[512];
    const int32_t n = RES_MKQUERY(0, "x.example", 1, 1, nullptr, 0, nullptr, q, sizeof q);
    const int32_t r = RES_SEND(q, n, a, sizeof a);
    const int err = sockcore::sock_error();
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, 10061);
}

}  // namespace

namespace {

// Records the waits of the resolver and answers each with a time-out.
std::vector<int> waits;
// Returning 0 is poll's answer for a time-out, given at once, so a schedule of 60 seconds is
// tested without waiting.
int timing_out_poll(pollfd*, nfds_t, int timeout_ms) {
    waits.push_back(timeout_ms);
    return 0;
}
// Queries "sent" to silent servers: no datagram leaves, so no refusal
// comes back to the connected socket.
ssize_t silent_sendto(int, const void*, size_t n, int, const sockaddr*, socklen_t) { return static_cast<ssize_t>(n); }

struct ScheduleCase {
    const char* servers;
    std::vector<int> seconds;  // wait per attempt, in order
};

// Each pass starts from 4 seconds doubled per pass and divided by the number of servers, in whole
// seconds. With three servers the passes give 4/3 = 1, 8/3 = 2, 16/3 = 5 and 32/3 = 10, each used
// once per server.
TEST(ResSend, WaitsDoubleEachPassAndAreSharedAmongServers) {
    const ScheduleCase cases[] = {
        {"nameserver 127.58.0.1\n", {4, 8, 16, 32}},
        {"nameserver 127.58.0.1\nnameserver 127.58.0.2\nnameserver 127.58.0.3\n",
         {1, 1, 1, 2, 2, 2, 5, 5, 5, 10, 10, 10}},
    };
    for (const ScheduleCase& c : cases) {
        hostres_test::EtcScope etc(c.servers);
        ASSERT_EQ(RES_INIT(), 0);
        uint8_t q[512], a[512];
        const int32_t n = RES_MKQUERY(0, "x.example", 1, 1, nullptr, 0, nullptr, q, sizeof q);
        waits.clear();
        ntk::sys_ops.poll = timing_out_poll;
        ntk::sys_ops.sendto = silent_sendto;
        const int32_t r = RES_SEND(q, n, a, sizeof a);
        const int err = sockcore::sock_error();
        // Restored before the ASSERT below, which leaves the test on failure and would otherwise
        // leave the fakes in place for later tests.
        ntk::sys_ops = ntk::sys_ops_real;
        EXPECT_EQ(r, -1);
        EXPECT_EQ(err, 10060);
        ASSERT_EQ(waits.size(), c.seconds.size()) << c.servers;
        for (size_t i = 0; i < waits.size(); ++i) {
            // A wait may fall short of the schedule by less than 100 ms but must not exceed it:
            // for 4 seconds, 3901 to 4000 pass.
            EXPECT_LE(waits[i], c.seconds[i] * 1000) << i;
            EXPECT_GT(waits[i], c.seconds[i] * 1000 - 100) << i;
        }
    }
}

}  // namespace
