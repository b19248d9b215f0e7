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
