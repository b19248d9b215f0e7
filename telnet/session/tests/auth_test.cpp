// AUTHENTICATION against the two test modules built with the tests: module
// selection from the profile, the order of calls, the refusal, 255
// doubling and the size limit of a subnegotiation we send.
#include "telnet/session/tests/session_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace session_test;

namespace {

// Feeds whole subnegotiations of option 37 to the protocol engine and checks two results: the
// bytes that reach the host end of the connection and the calls the modules wrote to a trace file.
// The fixture writes a profile naming the modules and points ETC and AUTHMOD_TRACE at its own
// directory. State lasts from one fed message to the next, so the order of the feeds inside a test
// matters.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0";
std::string c(int v) { return std::string(1, static_cast<char>(v)); }
std::string auth_sb(const std::string& body) { return IAC + SB + c(37) + body + IAC + SE; }
// The same four-byte head as the module's reply further down, but with type 0 and no data behind
// it.
const std::string kRefusal = bytes({255, 250, 37, 0, 0, 0, 0, 255, 240});

class Auth : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_session();
        std::strcpy(g_session.hostName, "host.example");
        dir_ = ::testing::TempDir() + "session_auth_" + std::to_string(::getpid());
        std::string mk = "mkdir -p " + dir_;
        ASSERT_EQ(std::system(mk.c_str()), 0);
        std::ofstream ini(dir_ + "/NTKIT.INI");
        ini << "[GSS]\n"
            << "TNKERBEROSV5DLL=" << AUTHMOD_DIR << "/libauthmod_noinit.so\n"
            << "TNKRYPTODLL=" << AUTHMOD_DIR << "/libauthmod_good.so\n"
            << "TNSPXDLL=/nonexistent/module.so\n";
        ini.close();
        trace_ = dir_ + "/calls";
        // The directory name depends only on the process id, so tests run in one process share it
        // and an earlier trace must go.
        std::remove(trace_.c_str());
        ::setenv("ETC", dir_.c_str(), 1);
        ::setenv("AUTHMOD_TRACE", trace_.c_str(), 1);
    }
    void TearDown() override {
        auth_reset();
        ::unsetenv("AUTHMOD_TRACE");
        ::unsetenv("ETC");
    }
    // A trace file that was never created reads as an empty string, which is how a test shows that
    // no module ran.
    std::string calls() {
        std::ifstream in(trace_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_, trace_;
    HostPair host;
};

TEST_F(Auth, UnlistedTypeGetsRefusalAndAuthenticationStaysOff) {
    // After the leading 1 come pairs of type and modifier, so this offers types 1 and 5, neither
    // of which has a module in the profile.
    EXPECT_EQ(feed(auth_sb(c(1) + c(0) + c(0) + c(5) + c(0))), 0);
    EXPECT_EQ(host.take(), kRefusal);
    EXPECT_LT(auth_state(), 0);
    // Type 4 has a working module, yet nothing is sent: the refusal left the state negative.
    feed(auth_sb(c(1) + c(4) + c(0)));
    EXPECT_EQ(host.take(), "");
    EXPECT_EQ(calls(), "");
}

TEST_F(Auth, MissingModuleAndBrokenModuleFallBackToRefusal) {
    feed(auth_sb(c(1) + c(3) + c(0) + c(2) + c(0)));
    EXPECT_EQ(host.take(), kRefusal);
    EXPECT_EQ(calls(), "noinit loaded\n");
}

TEST_F(Auth, BrokenModuleTriedOnceThenNextTypeWorks) {
    // Type 2 offered twice: its module is tried once; type 4 then works.
    feed(auth_sb(c(1) + c(2) + c(0) + c(2) + c(2) + c(4) + c(0)));
    EXPECT_EQ(host.take(), IAC + SB + c(37) + bytes({0, 4, 0, 0}) + "hi\xff\xff!" + IAC + SE);
    EXPECT_GT(auth_state(), 0);
    feed(auth_sb(c(2) + c(4) + c(0) + "done"));
    EXPECT_EQ(auth_state(), -1);
    EXPECT_EQ(calls(),
              "noinit loaded\n"
              "init_sec TELNET.host.example\n"
              "init_auth TELNET.host.example 7\n"
              "send 0\n"
              "init_auth TELNET.host.example 7\n"
              "release\n");
    feed(auth_sb(c(1) + c(4) + c(0)));
    EXPECT_EQ(host.take(), "");  // finished: ignored from now on
}

TEST_F(Auth, LargeExchangeIsDoubledAndOverflowFails) {
    feed(auth_sb(c(1) + c(4) + c(0)));
    host.take();
    feed(auth_sb(c(2) + c(4) + c(0) + "B"));
    std::string got = host.take(200);
    // The reply may arrive in pieces; an empty read ends the loop so that a short reply fails the
    // size check instead of hanging.
    while (got.size() < 3 + 4 + 1650 + 2) {
        std::string more = host.take(200);
        if (more.empty()) break;
        got += more;
    }
    ASSERT_EQ(got.size(), 3u + 4 + 1650 + 2);
    // The data starts at offset 7, after IAC SB 37 and the four-byte head.
    EXPECT_EQ(got.substr(7, 3), "\xff\xff" "b");
    EXPECT_EQ(got.substr(got.size() - 2), IAC + SE);
    // 1500 bytes of 255 need 3000: refused by the send callback, not sent.
    feed(auth_sb(c(2) + c(4) + c(0) + "O"));
    EXPECT_EQ(host.take(), "");
    EXPECT_NE(calls().find("send -1\n"), std::string::npos);
}

TEST_F(Auth, FailureFromModuleDropsTheBlockAndResetAllowsANewHost) {
    feed(auth_sb(c(1) + c(4) + c(0)));
    host.take();
    EXPECT_EQ(feed(auth_sb(c(2) + c(4) + c(0) + "F")), -1);
    EXPECT_LT(auth_state(), 0);
    EXPECT_NE(calls().find("release\n"), std::string::npos);
    // The reset takes the state from negative back to 0, so the next offer is handled again and
    // the new host name reaches the module.
    auth_reset();
    EXPECT_EQ(auth_state(), 0);
    std::strcpy(g_session.hostName, "other.example");
    feed(auth_sb(c(1) + c(4) + c(0)));
    EXPECT_NE(calls().find("init_sec TELNET.other.example\n"), std::string::npos);
}

}  // namespace
