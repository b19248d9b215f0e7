// open's words: open host [port], open -p port host, and what is not its
// usage; then a typed port taken by a real connect on loopback.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/session/cmd_open_words.h"
#include "telnet/session/commands.h"
#include "telnet/session/connection.h"
#include "telnet/session/exit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace session_test;

namespace {

struct WordsCase {
    const char* name;
    std::vector<const char*> words;  // after "open"
    int result;
    const char* host;  // nullptr: none
    const char* port;
};

TEST(OpenWords, Table) {
    const WordsCase cases[] = {
        {"host_only", {"h"}, 0, "h", nullptr},
        {"host_then_port", {"h", "2323"}, 0, "h", "2323"},
        {"port_option_first", {"-p", "2323", "h"}, 0, "h", "2323"},
        {"port_option_after", {"h", "-p", "2323"}, 0, "h", "2323"},
        {"port_option_upper_case", {"-P", "25", "h"}, 0, "h", "25"},
        {"empty_middle_word", {"", "h"}, 0, "h", nullptr},
        {"empty_words_between", {"h", "", "", "23"}, 0, "h", "23"},
        {"nothing", {}, 0, nullptr, nullptr},
        {"only_blanks", {"", ""}, 0, nullptr, nullptr},
        {"third_operand", {"h", "23", "x"}, -1, nullptr, nullptr},
        {"two_ports", {"-p", "1", "h", "2"}, -1, nullptr, nullptr},
        {"port_option_without_value", {"h", "-p"}, -1, nullptr, nullptr},
        {"port_option_twice", {"-p", "1", "-p", "2"}, -1, nullptr, nullptr},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        char words[5][132] = {"open"};
        ASSERT_LT(c.words.size(), 5u);  // the command line keeps five words
        int n = 1;
        for (const char* w : c.words) std::snprintf(words[n++], sizeof words[0], "%s", w);
        OpenWords got;
        ASSERT_EQ(open_words(words, n, &got), c.result);
        if (c.result < 0) continue;
        EXPECT_STREQ(got.host ? got.host : "(none)", c.host ? c.host : "(none)");
        EXPECT_STREQ(got.port ? got.port : "(none)", c.port ? c.port : "(none)");
    }
}

// A connect to the wrong place may end the whole program (a host that
// closes ends telnet with status 0): while these tests run, that is a
// failure, not a quiet exit.
std::atomic<bool> g_guarded{false};
void no_exit_while_guarded() {
    if (!g_guarded) return;
    std::fputs("telnet ended the program during an open test\n", stderr);
    std::abort();
}

class OpenPort : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        static bool installed = false;
        if (!installed) telnet_at_exit(no_exit_while_guarded);
        installed = true;
        g_guarded = true;
        fresh_session();
        etc_ = ::testing::TempDir() + "open_words_etc_" + std::to_string(::getpid());
        ASSERT_EQ(std::system(("mkdir -p " + etc_).c_str()), 0);
        std::ofstream(etc_ + "/hosts") << "127.0.0.1 loopback.test loop\n";
        // The telnet service is elsewhere: only the typed port reaches the host.
        std::ofstream(etc_ + "/services") << "telnet 1/tcp\nfake " << host.port() << "/tcp\n";
        ::setenv("ETC", etc_.c_str(), 1);
    }
    void TearDown() override {
        if (g_session.toggleFlags & TOGGLE_CONNECTED) telnet_close();
        ::unsetenv("ETC");
        g_guarded = false;
    }
    std::string etc_;
    LoopbackHost host;
};

// The first word is the host and the second the port, whatever -p said on
// the command line; a service name works as on the command line.
TEST_F(OpenPort, SecondWordIsThePort) {
    for (const std::string& portWord : {std::to_string(host.port()), std::string("fake")}) {
        SCOPED_TRACE(portWord);
        g_session.port = 1;  // -p 1 on the command line
        EXPECT_EQ(command_run_line(("open 127.0.0.1 " + portWord + "\n").c_str()), 0x2000) << tty_text();
        EXPECT_TRUE(host.accept());
        EXPECT_STREQ(g_session.hostName, "127.0.0.1");
        telnet_close();
    }
    EXPECT_EQ(command_run_line(("open loop -p " + std::to_string(host.port()) + "\n").c_str()), 0x2000);
    EXPECT_TRUE(host.accept());
    EXPECT_STREQ(g_session.hostName, "loopback.test");
}

TEST_F(OpenPort, WordsThatAreNotTheUsage) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"open 127.0.0.1 23 x\n", "Usage: open host-name [port]\n"},
        {"open 127.0.0.1 -p\n", "Usage: open host-name [port]\n"},
        {"open 127.0.0.1 nosuchservice\n", "Bad port number : nosuchservice\n"},
        {"open 127.0.0.1 70000\n", "Bad port number : 70000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(command_run_line(c.line), 0);
        EXPECT_NE(tty_text().find(c.message), std::string::npos) << tty_text();
        EXPECT_FALSE(g_session.toggleFlags & TOGGLE_CONNECTED);
    }
}

}  // namespace
