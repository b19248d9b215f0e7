// Through a real SOCKS v4 relay (danted on 127.0.0.1) to an echo server on
// 127.0.0.2: relayed data both ways, direct and deny rules, a relay list
// with a dead first entry, and the BIND sequence of an FTP data connection.
#include "sockgate/ops.h"
#include "sockgate/state.h"
#include "sockgate/tests/sg_env.h"
#include "sockgate/tests/fresh_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include "testing/skip.h"

namespace sockgate {
namespace {

using sgtest::inet;
using sgtest::sa;

// Runs the SOCKS client calls against a live relay and an echo server, judging the route by the
// socket's peer port and by how often the relay's log names the echo server. Both helpers start
// once per suite and are shared through the static members, so the log keeps growing and a test
// compares with a count taken before its connect. Each test gets its own rules directory and a
// fresh library state, and writes its rules before the first connect. Sockets from tcp() are
// closed in TearDown, so a test must not close them itself.
class Dante : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves both ports 0, which SetUp turns into a skip, and work_ null, which
        // delete accepts.
        if (access("/usr/sbin/danted", X_OK) != 0) return;
        work_ = new sgtest::TempDir;
        auto d = sgtest::launch("dante.py " + work_->path);
        auto e = sgtest::launch("echo_server.py 127.0.0.2");
        // A launch yields the port and then the process id; any other count leaves the port 0, so
        // the tests are skipped.
        if (d.size() == 2) relay_port_ = static_cast<int>(d[0]), relay_pid_ = d[1];
        if (e.size() == 2) echo_port_ = static_cast<int>(e[0]), echo_pid_ = e[1];
    }
    static void TearDownTestSuite() {
        sgtest::stop(relay_pid_);
        sgtest::stop(echo_pid_);
        delete work_;
    }
    void SetUp() override {
        if (!relay_port_ || !echo_port_) NTK_SKIP_MISSING("danted (dante-server) or the echo server did not start");
        // SOCKSinit reads the environment once per state, so each test needs a new state for its
        // own settings to be seen.
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, relay_port_, nullptr);
        echo_ = inet("127.0.0.2", echo_port_);
    }
    void TearDown() override {
        for (int s : fds_) sockcore::sock_close(s);
    }
    void rules(const std::string& text) { etc_.write("socks.cfg", text); }
    int tcp() {
        int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        fds_.push_back(s);
        return s;
    }
    // Relay log lines that name the echo server: one per relayed request.
    static int relayed_to_echo() {
        std::string log = work_->read("danted.log");
        // The port follows the address after a dot, not a colon: port 40001 gives
        // "127.0.0.2.40001".
        std::string needle = "127.0.0.2." + std::to_string(echo_port_);
        int n = 0;
        for (size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
        return n;
    }
    static int wait_for_log(int above) {
        // Polls for at most 50 × 20 ms, about a second; on a time-out the unchanged count is
        // returned and the caller's comparison fails.
        for (int i = 0; i < 50 && relayed_to_echo() <= above; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return relayed_to_echo();
    }

    static inline sgtest::TempDir* work_ = nullptr;
    static inline int relay_port_ = 0, echo_port_ = 0;
    static inline long relay_pid_ = 0, echo_pid_ = 0;
    sgtest::TempDir etc_;
    sockaddr_in echo_{};
    std::vector<int> fds_;
};

int peer_port(int s) {
    sockaddr_in peer{};
    int len = sizeof peer;
    if (sockcore::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    return ntohs(peer.sin_port);
}

std::string random_bytes(size_t n) {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 g(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

TEST_F(Dante, RelayedConnectCarriesDataBothWays) {
    rules("sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed_to_echo();
    int s = tcp();
    ASSERT_EQ(Rconnect(s, sa(echo_), sizeof echo_), 0) << sockcore::sock_error();
    std::string data = random_bytes(200000);
    // Sending runs beside receiving because the echo comes back while data is still going out;
    // with one thread, full socket buffers could leave both ends blocked in send.
    std::thread writer([&] { EXPECT_TRUE(sgtest::send_all(s, data)); });
    std::string back = sgtest::recv_n(s, data.size());
    writer.join();
    EXPECT_TRUE(back == data);
    // The socket's peer is the relay, not the echo server.
    EXPECT_EQ(peer_port(s), relay_port_);
    EXPECT_GT(wait_for_log(before), before);
}

TEST_F(Dante, DirectRuleBypassesTheRelay) {
    // The first matching rule decides, so the full-mask line for the echo host must precede the
    // zero-mask line, which matches every address.
    rules("direct 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed_to_echo();
    int s = tcp();
    ASSERT_EQ(Rconnect(s, sa(echo_), sizeof echo_), 0);
    ASSERT_TRUE(sgtest::send_all(s, "ping"));
    EXPECT_EQ(sgtest::recv_n(s, 4), "ping");
    EXPECT_EQ(peer_port(s), echo_port_);
    // A line that should not appear cannot be polled for, so a late one gets 200 ms to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(relayed_to_echo(), before);
}

TEST_F(Dante, DenyRuleRefuses) {
    rules("deny 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed_to_echo();
    int s = tcp();
    EXPECT_EQ(Rconnect(s, sa(echo_), sizeof echo_), -1);
    // 10000 plus 61, the BSD number for a refused connection, not Linux's own 111.
    EXPECT_EQ(sockcore::sock_error(), 10061);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(relayed_to_echo(), before);
}

TEST_F(Dante, DeadThenLiveRelayFallsOver) {
    rules("sockd @=127.0.0.3,127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed_to_echo();
    int s = tcp();
    ASSERT_EQ(Rconnect(s, sa(echo_), sizeof echo_), 0) << sockcore::sock_error();
    ASSERT_TRUE(sgtest::send_all(s, "over"));
    EXPECT_EQ(sgtest::recv_n(s, 4), "over");
    EXPECT_GT(wait_for_log(before), before);
}

// Under SOCKS_VERBOSE a relayed connect that fails says which relay it
// went to and why, as a successful one names its relay: otherwise the
// program's own message names only the destination.
TEST_F(Dante, VerboseNamesTheRelayOfAFailedConnect) {
    int closed = 0, dead = 0;
    // Binding to port 0 lets the kernel pick a free port; closing the socket afterwards leaves a
    // number with no listener. One serves as a destination, the other as a relay.
    for (int* port : {&closed, &dead}) {
        int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in any = inet(port == &closed ? "127.0.0.2" : "127.0.0.1", 0);
        sockcore::bind(s, sa(any), sizeof any);
        sockaddr_in got{};
        int len = sizeof got;
        sockcore::getsockname(s, reinterpret_cast<sockaddr*>(&got), &len);
        *port = ntohs(got.sin_port);
        sockcore::sock_close(s);
    }
    const std::string cfg = etc_.file("socks.cfg");
    const std::string relay = "127.0.0.1:" + std::to_string(relay_port_);
    const std::string gone = "127.0.0.1:" + std::to_string(dead);
    struct Case {
        const char* name;
        std::string rules;
        sockaddr_in dst;
        std::string line;
    } cases[] = {
        {"the relay refuses the destination", "sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n", inet("127.0.0.2", closed),
         "sockgate: connect 127.0.0.2:" + std::to_string(closed) + " not relayed via " + relay + " by rule 1 of " +
             cfg + ": Connection refused\n"},
        {"the relay is down", "sockd @=" + gone + " 0.0.0.0 0.0.0.0\n", echo_,
         "sockgate: connect 127.0.0.2:" + std::to_string(echo_port_) + " not relayed via " + gone +
             " by rule 1 of " + cfg + ": Connection refused\n"},
        {"a good relay still says so", "sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n", echo_,
         "sockgate: connect 127.0.0.2:" + std::to_string(echo_port_) + " relayed via " + relay + " by rule 1 of " +
             cfg + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case renews the state that the previous one
        // initialised.
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, relay_port_, nullptr);
        rules(c.rules);
        // Initialising before the capture starts keeps any set-up message out of the text compared
        // below.
        SOCKSinit();
        socks_state.verbose = true;
        int s = tcp();
        ::testing::internal::CaptureStderr();
        int r = Rconnect(s, sa(c.dst), sizeof c.dst);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        // Success is expected only when the destination is the echo port and the rule does not
        // name the dead relay, which is the third case alone.
        EXPECT_EQ(r, c.dst.sin_port == echo_.sin_port && c.rules.find(gone) == std::string::npos ? 0 : -1);
    }
}

TEST_F(Dante, BindSequenceAcceptsTheInboundDataConnection) {
    rules("sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int control = tcp();
    // A SOCKS v4 BIND request names the host expected to connect in, so the control connection
    // comes first; its destination is remembered in last_conn.
    ASSERT_EQ(Rconnect(control, sa(echo_), sizeof echo_), 0);
    int data = tcp();
    sockaddr_in any = inet("0.0.0.0", 0);
    ASSERT_EQ(Rbind(data, sa(any), sizeof any), 0) << sockcore::sock_error();
    sockaddr_in announced{};
    int len = sizeof announced;
    ASSERT_EQ(Rgetsockname(data, reinterpret_cast<sockaddr*>(&announced), &len), 0);
    EXPECT_EQ(announced.sin_addr.s_addr, inet_addr("127.0.0.1"));
    ASSERT_NE(announced.sin_port, 0);
    ASSERT_EQ(Rlisten(data, 1), 0);

    // The "server" side of an active-mode transfer: from the host of the
    // control connection to the announced address.
    std::thread server([&] {
        int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        // The source address must be the control connection's host, the one the relay expects for
        // this bind.
        sockaddr_in from = inet("127.0.0.2", 0);
        sockcore::bind(s, sa(from), sizeof from);
        if (sockcore::connect(s, sa(announced), sizeof announced) == 0) {
            sgtest::send_all(s, "LIST data");
            EXPECT_EQ(sgtest::recv_n(s, 3), "ack");
        } else {
            ADD_FAILURE() << "connect to the announced address: " << sockcore::sock_error();
        }
        sockcore::sock_close(s);
    });
    sockaddr_in peer{};
    int plen = sizeof peer;
    int a = Raccept(data, reinterpret_cast<sockaddr*>(&peer), &plen);
    // The relay carries the inbound connection over the socket that asked for the bind, so no new
    // descriptor appears and TearDown closes it once.
    EXPECT_EQ(a, data);
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.2"));
    EXPECT_EQ(sgtest::recv_n(a, 9), "LIST data");
    EXPECT_TRUE(sgtest::send_all(a, "ack"));
    server.join();
}

}  // namespace
}  // namespace sockgate
