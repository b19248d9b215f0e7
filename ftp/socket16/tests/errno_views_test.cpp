// The one Linux -> BSD table seen through both socket layers: the host
// socket service (10000 + n) and ftp's layer (n). Each Linux errno is made
// the failure of socket(2) through the system-call table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "ftp/socket16/sockets.h"
#include "platform/bsd_errno.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

int g_injected = 0;
int failing_socket(int, int, int) {
    errno = g_injected;
    return -1;
}

// Linux's errno values run 1..EHWPOISON (133).
constexpr int kLastLinuxErrno = EHWPOISON;

class ErrnoViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sock16::sock_startup(), 0);
        ntk::sys_ops.socket = failing_socket;
    }
    void TearDown() override { ntk::sys_ops = ntk::sys_ops_real; }
};

TEST_F(ErrnoViews, EveryLinuxErrnoGivesTheSameDefinedNumberInBothViews) {
    std::set<int> defined;
    for (const auto& r : ntk::bsd_errno::kTable) defined.insert(r.bsd);
    for (int e = 1; e <= kLastLinuxErrno; ++e) {
        SCOPED_TRACE(std::string("errno ") + std::to_string(e) + " " + std::strerror(e));
        g_injected = e;
        sockcore::sock_set_error(0);
        ASSERT_EQ(sockcore::socket(AF_INET, SOCK_STREAM, 0), -1);
        const int service = sockcore::sock_error();
        sock16::set_tcperrno(0);
        ASSERT_EQ(sock16::socket(AF_INET, SOCK_STREAM, 0), -1);
        const int layer = sock16::tcperrno();

        EXPECT_EQ(service, 10000 + layer);
        EXPECT_TRUE(defined.count(layer)) << layer;
        // A number either layer can name, never a bare number or "Unknown".
        EXPECT_EQ(std::string(sock16::bsd_strerror(layer)).find("Unknown"), std::string::npos);
        EXPECT_NE(sockcore::linux_errno_from_bsd(layer), 0) << layer;
    }
}

TEST_F(ErrnoViews, SocketErrorsTheyOnceDisagreedOn) {
    struct Row { int linux_errno, bsd; } rows[] = {
        {EPROTO, 53},   // accept on a connection that died in the queue
        {EUSERS, 68},  {EDQUOT, 69}, {ESTALE, 70}, {EREMOTE, 71}, {ENOLCK, 77}, {ENOSYS, 78},
        {ENOMEDIUM, 5},  // no BSD counterpart: EIO in both
        {EAGAIN, 35},  {EDEADLK, 11}, {ECONNREFUSED, 61},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.linux_errno);
        g_injected = r.linux_errno;
        sockcore::socket(AF_INET, SOCK_STREAM, 0);
        sock16::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_EQ(sockcore::sock_error(), 10000 + r.bsd);
        EXPECT_EQ(sock16::tcperrno(), r.bsd);
        EXPECT_EQ(sock16::bsd_errno_from_linux(r.linux_errno), sockcore::bsd_errno_from_linux(r.linux_errno));
    }
}

TEST(ErrnoTable, BothWaysRowsAreOneToOne) {
    std::set<int> bsd, lx;
    for (const auto& r : ntk::bsd_errno::kTable) {
        if (!r.both_ways) continue;
        EXPECT_TRUE(bsd.insert(r.bsd).second) << r.bsd;
        EXPECT_TRUE(lx.insert(r.linux_errno).second) << r.linux_errno;
        EXPECT_EQ(sockcore::linux_errno_from_bsd(r.bsd), r.linux_errno);
        EXPECT_EQ(sockcore::bsd_errno_from_linux(r.linux_errno), r.bsd);
    }
    for (int n = 1; n <= 66; ++n) EXPECT_TRUE(bsd.count(n)) << n;
    EXPECT_EQ(sockcore::linux_errno_from_bsd(67), 0);
    EXPECT_EQ(sock16::bsd_errno_from_linux(0), 0);
}

}  // namespace

// The named constants callers compare against come from the table; here
// they meet the numbers 4.4BSD gave them, so a wrong row cannot move one
// unseen. The host service's are the same numbers plus 10000.
TEST(ErrnoConstants, AreTheBsdNumbersInBothViews) {
    struct Row {
        const char* name;
        int bsd16;    // ftp's layer
        int service;  // the host socket service, -1 where it names none
        int want;
    };
    const Row rows[] = {
        {"EINTR", sock16::BSD_EINTR, sockcore::SOCK_EINTR, 4},
        {"EBADF", sock16::BSD_EBADF, sockcore::SOCK_EBADF, 9},
        {"ENOMEM", sock16::BSD_ENOMEM, -1, 12},
        {"EFAULT", sock16::BSD_EFAULT, sockcore::SOCK_EFAULT, 14},
        {"EINVAL", sock16::BSD_EINVAL, sockcore::SOCK_EINVAL, 22},
        {"EMFILE", sock16::BSD_EMFILE, -1, 24},
        {"EPIPE", sock16::BSD_EPIPE, sockcore::SOCK_EPIPE, 32},
        {"EWOULDBLOCK", sock16::BSD_EWOULDBLOCK, sockcore::SOCK_EWOULDBLOCK, 35},
        {"EINPROGRESS", sock16::BSD_EINPROGRESS, sockcore::SOCK_EINPROGRESS, 36},
        {"EALREADY", sock16::BSD_EALREADY, sockcore::SOCK_EALREADY, 37},
        {"ENOTSOCK", sock16::BSD_ENOTSOCK, sockcore::SOCK_ENOTSOCK, 38},
        {"EMSGSIZE", -1, sockcore::SOCK_EMSGSIZE, 40},
        {"EPROTONOSUPPORT", sock16::BSD_EPROTONOSUPPORT, -1, 43},
        {"EAFNOSUPPORT", -1, sockcore::SOCK_EAFNOSUPPORT, 47},
        {"EADDRINUSE", sock16::BSD_EADDRINUSE, sockcore::SOCK_EADDRINUSE, 48},
        {"EADDRNOTAVAIL", sock16::BSD_EADDRNOTAVAIL, sockcore::SOCK_EADDRNOTAVAIL, 49},
        {"ENETDOWN", sock16::BSD_ENETDOWN, sockcore::SOCK_ENETDOWN, 50},
        {"ENETUNREACH", sock16::BSD_ENETUNREACH, sockcore::SOCK_ENETUNREACH, 51},
        {"ECONNABORTED", sock16::BSD_ECONNABORTED, sockcore::SOCK_ECONNABORTED, 53},
        {"ECONNRESET", sock16::BSD_ECONNRESET, sockcore::SOCK_ECONNRESET, 54},
        {"ENOBUFS", sock16::BSD_ENOBUFS, sockcore::SOCK_ENOBUFS, 55},
        {"EISCONN", sock16::BSD_EISCONN, sockcore::SOCK_EISCONN, 56},
        {"ENOTCONN", sock16::BSD_ENOTCONN, sockcore::SOCK_ENOTCONN, 57},
        {"ESHUTDOWN", -1, sockcore::SOCK_ESHUTDOWN, 58},
        {"ETIMEDOUT", sock16::BSD_ETIMEDOUT, sockcore::SOCK_ETIMEDOUT, 60},
        {"ECONNREFUSED", sock16::BSD_ECONNREFUSED, sockcore::SOCK_ECONNREFUSED, 61},
        {"EHOSTDOWN", -1, sockcore::SOCK_EHOSTDOWN, 64},
        {"EHOSTUNREACH", sock16::BSD_EHOSTUNREACH, sockcore::SOCK_EHOSTUNREACH, 65},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.bsd16 != -1) {
            EXPECT_EQ(r.bsd16, r.want);
        }
        if (r.service != -1) {
            EXPECT_EQ(r.service, 10000 + r.want);
        }
    }
}
