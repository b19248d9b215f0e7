// send_to_host: everything is sent through short sends and interrupted
// calls, user data is echoed, protocol bytes and terminal replies are not,
// and a broken connection is reported. The log of screen output.
#include "telnet/session/tests/session_fixture.h"

#include "platform/sys.h"
#include "telnet/emulation/nvt.h"
#include "telnet/session/send.h"
#include "telnet/session/trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace session_test;

namespace {

// One test swaps ntk::sys_ops.send for a stub that sends little and fails often, and TearDown puts
// the real table back. With the recording emulators on, g_shown collects what send_to_host echoes,
// while the socket pair holds what reached the host. The log test uses no fixture and drives
// nvt_output with a real file.
int g_calls = 0;

// At most three bytes a call, and every fourth call interrupted.
ssize_t stingy_send(int fd, const void* b, size_t n, int flags) {
    // Calls 4, 8, 12 and so on fail before a byte goes out, so the caller has to repeat them from
    // the same offset.
    if (++g_calls % 4 == 0) {
        errno = EINTR;
        return -1;
    }
    return ntk::sys_ops_real.send(fd, b, n < 3 ? n : 3, flags);
}

class Send : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_session();
        record_emulators(true);
        g_calls = 0;
    }
    void TearDown() override {
        // The table is global, so a stub left in it would reach later tests.
        ntk::sys_ops = ntk::sys_ops_real;
        record_emulators(false);
    }
    HostPair host;
};

TEST_F(Send, ShortAndInterruptedSendsStillSendEverything) {
    ntk::sys_ops.send = stingy_send;
    std::string data(100, 'x');
    for (int i = 0; i < 100; ++i) data[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(send_to_host(reinterpret_cast<const uint8_t*>(data.data()), 100, SEND_PROTOCOL), 100);
    EXPECT_EQ(host.take(), data);
    // 100 bytes at three a call take at least 34 successful sends; a lower count would mean the
    // stub was bypassed.
    EXPECT_GT(g_calls, 33);
}

// A 255 in data goes out as IAC IAC (RFC 854), typed or a terminal reply,
// also across the sender's chunks; protocol bytes go as they are. The echo
// shows the byte once.
TEST_F(Send, DataDoublesIac) {
    const uint8_t typed[] = {'a', 0xFF, 'b'};
    EXPECT_EQ(send_to_host(typed, 3, SEND_USER), 3);
    EXPECT_EQ(host.take(), std::string("a\xff\xff" "b"));
    EXPECT_EQ(g_shown, std::string("a\xff" "b"));
    const uint8_t reply[] = {0xFF};
    EXPECT_EQ(send_to_host(reply, 1, SEND_REPLY), 1);
    EXPECT_EQ(host.take(), std::string("\xff\xff"));
    const uint8_t proto[] = {255, 251, 0};
    EXPECT_EQ(send_to_host(proto, 3, SEND_PROTOCOL), 3);
    EXPECT_EQ(host.take(), std::string("\xff\xfb", 2) + std::string(1, '\0'));
    std::string big(3000, '\xff');
    EXPECT_EQ(send_to_host(reinterpret_cast<const uint8_t*>(big.data()), 3000, SEND_REPLY), 3000);
    EXPECT_EQ(host.take(), std::string(6000, '\xff'));
}

TEST_F(Send, OnlyUserDataIsEchoed) {
    const uint8_t user[] = "ls\r\n";
    const uint8_t reply[] = "\x1b[?62c";
    const uint8_t proto[] = {255, 251, 24};
    send_to_host(user, 4, SEND_USER);
    send_to_host(reply, 6, SEND_REPLY);
    send_to_host(proto, 3, SEND_PROTOCOL);
    EXPECT_EQ(g_shown, "ls\r\n");
    // Without local echo g_shown stays as it was, but the host still gets the second "ls".
    g_session.localEcho = 0;
    send_to_host(user, 4, SEND_USER);
    EXPECT_EQ(g_shown, "ls\r\n");
    EXPECT_EQ(host.take(), std::string("ls\r\n\x1b[?62c\xff\xfb\x18ls\r\n"));
}

TEST_F(Send, ClosedPeerIsAFailure) {
    ::shutdown(host.peer(), SHUT_RDWR);
    const uint8_t b[2] = {'a', 'b'};
    int r = 0;
    // Stops at the first negative result.
    for (int i = 0; i < 50 && r >= 0; ++i) r = send_to_host(b, 2, SEND_PROTOCOL);
    EXPECT_EQ(r, -1);
}

TEST(Log, ShownCharactersGoToTheLog) {
    fresh_session();
    std::string path = ::testing::TempDir() + "session_log_" + std::to_string(::getpid());
    std::remove(path.c_str());
    g_session.logFile = session_open_append(path.c_str());
    ASSERT_NE(g_session.logFile, nullptr);
    g_session.logOn = 1;
    g_session.emulatorIndex = EMU_NVT;
    g_nvt.state = NVT_GROUND;
    std::string in = "ab\r\n\x1b[5Hcd";
    nvt_output(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int>(in.size()));
    g_session.logOn = 0;
    nvt_output(reinterpret_cast<const uint8_t*>("zz"), 2);
    std::fclose(g_session.logFile);
    g_session.logFile = nullptr;
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    // The cursor sequence between the two texts leaves no trace, and "zz" came after logOn was
    // cleared.
    EXPECT_EQ(ss.str(), "ab\r\ncd");
    std::remove(path.c_str());
}

}  // namespace
