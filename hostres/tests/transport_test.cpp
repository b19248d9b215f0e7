// The transport's failures as the caller sees them, over datagrams and
// streams: a system call made to fail through the system-call table, and
// the socket error and lookup error it ends in. Nothing leaves the host.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <tuple>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

// Replaces entries of ntk::sys_ops with functions that fail with a fixed errno, and checks what
// RES_SEND and GETHOSTBYNAME then report. SetUp loads the configuration with real calls and picks
// datagrams or streams; the test body injects the fault, makes one call, saves the socket error
// and restores the table before checking. TearDown restores it again, so no fault reaches the next
// test.
int fail_socket(int, int, int) {
    errno = EMFILE;
    return -1;
}
int fail_connect(int, const sockaddr*, socklen_t) {
    errno = ENETUNREACH;
    return -1;
}
// Claims success without connecting, so the first failure is met when sending.
int pretend_connect(int, const sockaddr*, socklen_t) { return 0; }
ssize_t fail_send(int, const void*, size_t, int) {
    errno = EPIPE;
    return -1;
}
ssize_t fail_sendto(int, const void*, size_t, int, const sockaddr*, socklen_t) {
    errno = EPIPE;
    return -1;
}

// A row pairs one fault with the error expected on each transport. The inject function only
// changes the table; undoing that is left to the test.
struct FaultCase {
    const char* label;
    void (*inject)();
    int udp_error;  // datagrams: no server was reached
    int tcp_error;  // streams: the failed call's own error
};

// Over datagrams every fault ends in the same error, whereas streams keep them apart: EMFILE
// arrives as 10024, ENETUNREACH as 10051 and EPIPE as 10032.
const FaultCase kFaults[] = {
    {"socket", [] { ntk::sys_ops.socket = fail_socket; }, 10061, 10024},
    {"connect", [] { ntk::sys_ops.connect = fail_connect; }, 10061, 10051},
    {"send",
     [] {
         // Connecting has to appear to work, or the send fault would never be reached. Both send
         // and sendto are replaced, so either way of sending fails.
         ntk::sys_ops.connect = pretend_connect;
         ntk::sys_ops.send = fail_send;
         ntk::sys_ops.sendto = fail_sendto;
     },
     10061, 10032},
};

class TransportFault : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> {
protected:
    // Two servers, two passes: every attempt fails the same way.
    hostres_test::EtcScope etc{"nameserver 127.0.0.1\nnameserver 127.0.0.2\n"};
    void SetUp() override {
        ASSERT_EQ(RES_INIT(), 0);
        _RES.retry = 2;
        _RES.retrans = 1;
        if (std::get<1>(GetParam())) _RES.options |= hostres::RES_USEVC;
    }
    void TearDown() override { ntk::sys_ops = ntk::sys_ops_real; }
    int expected() const {
        const auto& [c, stream] = GetParam();
        return stream ? c.tcp_error : c.udp_error;
    }
};

TEST_P(TransportFault, ResSendReportsItInTheSocketError) {
    uint8_t q[512], a[512];
    // Built before the fault is injected. A DNS header alone takes 12 bytes, so a longer result
    // means that a question follows it.
    const int32_t n = RES_MKQUERY(0, "x.example", 1, 1, nullptr, 0, nullptr, q, sizeof q);
    ASSERT_GT(n, 12);
    sockcore::sock_set_error(0);
    std::get<0>(GetParam()).inject();
    const int32_t r = RES_SEND(q, n, a, sizeof a);
    // Read straight after the call, before restoring the table or checking anything, so that no
    // later call can change it.
    const int err = sockcore::sock_error();
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_EQ(r, -1);
    EXPECT_EQ(err, expected());
}

TEST_P(TransportFault, LookupEndsInTryAgainWithTheSameSocketError) {
    H_ERRNO = 0;
    std::get<0>(GetParam()).inject();
    hostres::hostent* h = GETHOSTBYNAME("x.example");
    const int err = sockcore::sock_error();
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_EQ(h, nullptr);
    // The per-thread code and the process-wide H_ERRNO have to agree.
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    EXPECT_EQ(H_ERRNO, hostres::TRY_AGAIN);
    EXPECT_EQ(err, expected());
}

// Three faults times two transports give six runs of each test.
INSTANTIATE_TEST_SUITE_P(Faults, TransportFault, ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Bool()),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so a new label in kFaults must keep to them and be unique.
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) ? "_tcp" : "_udp");
                         });

}  // namespace
