// open, close and the receive thread against a raw TCP server on loopback.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/emulation/keyboard.h"
#include "telnet/session/commands.h"
#include "telnet/session/connection.h"
#include "telnet/session/trace.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace session_test;

namespace {

// IAC WILL NAWS is the first thing the client sends once connected to the telnet service's port,
// so waiting for it shows that negotiation has begun.
const std::string kWillNaws = bytes({255, 251, 31});

// The listener, the session globals and the files under etc_ are set up anew for each test, so
// host names and service ports come from here and not from the machine's own tables.
class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style runs the test binary again for a death test instead of only
        // forking. A plain fork would copy just the calling thread, while these tests depend on a
        // receive thread.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fresh_session();
        // The process id keeps a death test's child, which runs SetUp again, from writing into the
        // parent's directory.
        etc_ = ::testing::TempDir() + "session_etc_" + std::to_string(::getpid());
        ASSERT_EQ(std::system(("mkdir -p " + etc_).c_str()), 0);
        std::ofstream(etc_ + "/hosts") << "127.0.0.1 loopback.test loop\n127.0.0.2 second.test\n";
        // The test host is the telnet service, so we start negotiation.
        std::ofstream(etc_ + "/services") << "telnet " << host.port() << "/tcp\nfake " << host.port() << "/tcp\n";
        std::ofstream(etc_ + "/resolv") << "nameserver 127.0.0.1\n";
        ::setenv("ETC", etc_.c_str(), 1);
        // The listener's port varies from run to run, so it is preset here and the tests can say
        // "open" without a port.
        g_session.port = host.port();
    }
    void TearDown() override {
        // A test may end while connected. Closing here joins the receive thread while host still
        // exists, as fixture members are destroyed only after TearDown.
        if (g_session.toggleFlags & TOGGLE_CONNECTED) telnet_close();
        ::unsetenv("ETC");
    }
    std::string tty() { return tty_text(); }
    std::string etc_;
    LoopbackHost host;
};

TEST_F(Connection, OpenByAddressOffersNaws) {
    // An open that connects returns 0x2000; one that is refused prints its reason and returns 0,
    // as the second open below does.
    EXPECT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    EXPECT_EQ(host.receive_until(kWillNaws), kWillNaws);
    EXPECT_NE(tty().find("Trying 127.0.0.1...\n"), std::string::npos);
    EXPECT_NE(tty().find("Connected to : 127.0.0.1\nEscape character is '^]'\n"), std::string::npos);
    EXPECT_TRUE(g_session.toggleFlags & TOGGLE_CONNECTED);
    EXPECT_EQ(command_run_line("open 127.0.0.1\n"), 0);
    EXPECT_NE(tty().find("?Already connected to 127.0.0.1\n"), std::string::npos);
}

TEST_F(Connection, OpenByNameTakesOfficialNameAndOffersEnviron) {
    // With this set the client also offers ENVIRON (36), directly after NAWS (31).
    g_session.environOffered = 1;
    EXPECT_EQ(command_run_line("open  loop\n"), 0x2000);  // middle word empty: host is the last
    ASSERT_TRUE(host.accept());
    EXPECT_EQ(host.receive_until(kWillNaws + bytes({255, 251, 36})), kWillNaws + bytes({255, 251, 36}));
    EXPECT_STREQ(g_session.hostName, "loopback.test");
}

TEST_F(Connection, PortWordFormUsesTheServiceFirst) {
    // Takes back the port preset by SetUp, so that the port word in the command is the one that
    // counts.
    g_session.port = -1;
    std::string line = "open -p " + std::to_string(host.port()) + " 127.0.0.1\n";
    EXPECT_EQ(command_run_line(line.c_str()), 0x2000);
    EXPECT_TRUE(host.accept());
}

struct Refusal {
    const char* name;
    const char* line;
    // 0 keeps the listener's port from SetUp, and another value replaces it. The -1 rows clear it
    // so that the -p word is looked at.
    int32_t port;
    const char* message;
};

class ConnectionRefused : public Connection, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ConnectionRefused, MessageAndBackToThePrompt) {
    const Refusal& r = GetParam();
    if (r.port != 0) g_session.port = r.port;
    // Queued before the command runs, so that a bare "open" finds an empty line instead of waiting
    // for input. The rows that name a host have no use for it.
    g_memory_console.lines.push_back("");  // the answer to "Connect to :"
    EXPECT_EQ(command_run_line(r.line), 0);
    EXPECT_NE(tty().find(r.message), std::string::npos) << tty();
    EXPECT_FALSE(g_session.toggleFlags & TOGGLE_CONNECTED);
    EXPECT_STREQ(g_session.hostName, "");  // the next open takes its own word
    // A refused open must leave the session usable and plainly unconnected, not half open.
    EXPECT_EQ(command_run_line("status\n"), 0);
    EXPECT_NE(tty().find("No connection.\n"), std::string::npos);
}

// On a port that is not the telnet service's, nothing is sent first; a
// request from that host is still answered.
TEST_F(Connection, OtherPortStartsNoNegotiation) {
    // Opening the file again truncates it, so the listener's port is no longer listed as telnet.
    // This has to happen before the open.
    std::ofstream(etc_ + "/services") << "telnet 23/tcp\n";
    g_session.environOffered = 1;
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    host.send("220 ready\r\n");
    // The text waited for never comes, so receive_until gives up at its time limit and returns
    // what arrived, which must be nothing.
    EXPECT_EQ(host.receive_until("nothing is sent", 500), "");  // waits the 500 ms out
    host.send(bytes({255, 253, 31}));  // DO NAWS
    const std::string got = host.receive_until(bytes({255, 240}));
    // Agreeing to NAWS sends WILL NAWS and then the size as a subnegotiation. The wait above is
    // for its closing IAC SE, and only the first three bytes are compared.
    EXPECT_EQ(got.substr(0, 3), kWillNaws);
}

// 65536 is one past the highest TCP port and is refused before any connect, whether it comes as an
// option or, like 70000, as a word. The last row relies on nothing listening on port 1.
INSTANTIATE_TEST_SUITE_P(
    Words, ConnectionRefused,
    ::testing::Values(Refusal{"unknown_host", "open nosuchhost\n", 0, "Unkown host : nosuchhost\n"},
                      Refusal{"port_word_zero", "open -p abc 127.0.0.1\n", -1, "Bad port number : abc\n"},
                      Refusal{"port_word_too_big", "open -p 70000 127.0.0.1\n", -1, "Bad port number : 70000\n"},
                      Refusal{"port_option_too_big", "open 127.0.0.1\n", 65536, "Bad port number : 65536\n"},
                      Refusal{"host_prompt_empty", "open\n", 0, "Usage: open host-name [port]\n"},
                      Refusal{"connect_refused", "open 127.0.0.1\n", 1, "Telnet connect:  Connection refused\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A listener on loopback of one family at a given port (0: any). With
// blackhole its queue is filled, so that later connection requests are
// dropped and a connect waits: a host that never answers.
struct Listener {
    int fd = -1;
    int port = 0;
    std::vector<int> fillers;
    Listener(int family, int at_port, bool blackhole) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_storage a{};
        socklen_t len;
        if (family == AF_INET) {
            auto* s4 = reinterpret_cast<sockaddr_in*>(&a);
            s4->sin_family = AF_INET;
            s4->sin_port = htons(static_cast<uint16_t>(at_port));
            s4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *s4;
        } else {
            auto* s6 = reinterpret_cast<sockaddr_in6*>(&a);
            s6->sin6_family = AF_INET6;
            s6->sin6_port = htons(static_cast<uint16_t>(at_port));
            s6->sin6_addr = in6addr_loopback;
            len = sizeof *s6;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) return;
        ::listen(fd, blackhole ? 0 : 4);
        socklen_t got = len;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &got);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
        for (int i = 0; blackhole && i < 3; ++i) {
            const int f = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), len);
            fillers.push_back(f);
        }
        if (blackhole) ::usleep(50000);
    }
    ~Listener() {
        for (int f : fillers) ::close(f);
        if (conn >= 0) ::close(conn);
        ::close(fd);
    }
    // Accepts the client's connection and keeps it open: the host closing
    // first would end the session on its own.
    bool accepted(int wait_ms = 5000) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return false;
        conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return conn >= 0;
    }
    int conn = -1;
};

int connected_family() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(g_session.socket, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    return peer.ss_family;
}

// A name with an IPv4 and an IPv6 address (hosts file) of which one never
// answers: whichever comes first, the other is tried 250 ms later (RFC
// 8305) and the session opens over it.
TEST_F(Connection, NameWithASilentAddressConnectsOverTheOther) {
    std::ofstream(etc_ + "/hosts") << "::1 dual.test\n127.0.0.1 dual.test\n";
    for (const int live : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(live == AF_INET ? "IPv6 silent" : "IPv4 silent");
        // The same port on both families: a port free on one need not be
        // free on the other (another test may hold it), so pairs are tried
        // until one binds.
        std::unique_ptr<Listener> up, silent;
        for (int tries = 0; tries < 100 && !(silent && silent->port > 0); ++tries) {
            silent.reset();
            up = std::make_unique<Listener>(live, 0, false);
            silent = std::make_unique<Listener>(live == AF_INET ? AF_INET6 : AF_INET, up->port, true);
        }
        ASSERT_GT(silent->port, 0) << "no port free on both families";
        g_session.port = up->port;
        ASSERT_EQ(command_run_line("open dual.test\n"), 0x2000) << tty();
        EXPECT_TRUE(up->accepted());
        EXPECT_EQ(connected_family(), live);
        EXPECT_STREQ(g_session.hostName, "dual.test");
        g_session.commandMode = 1;
        telnet_close();
    }
}

TEST_F(Connection, IPv6AddressText) {
    Listener up(AF_INET6, 0, false);
    g_session.port = up.port;
    ASSERT_EQ(command_run_line("open ::1\n"), 0x2000) << tty();
    EXPECT_TRUE(up.accepted());
    EXPECT_EQ(connected_family(), AF_INET6);
    EXPECT_NE(tty().find("Connected to : ::1\n"), std::string::npos);
    g_session.commandMode = 1;
    telnet_close();  // before the host goes: its close would end the program
}

// Ctrl-C or the escape character while a silent host is being connected
// to gives the prompt back, naming host and port; so does the time limit
// (NTKIT.INI [TELNET] CONNECTTIMEOUT, seconds).
TEST_F(Connection, ConnectToASilentHostEndsOnAKeyOrTheTimeLimit) {
    std::ofstream(etc_ + "/hosts") << "127.0.0.1 silent.test\n";
    Listener silent(AF_INET, 0, true);
    g_session.port = silent.port;
    const std::string where = "Telnet connect: silent.test port " + std::to_string(silent.port) + ": ";
    for (const uint8_t key : {uint8_t{0x03}, uint8_t{0x1D}}) {
        SCOPED_TRACE(int(key));
        std::thread press([key] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            memory_console_push_key(key);
        });
        EXPECT_EQ(command_run_line("open silent.test\n"), 0);
        press.join();
        EXPECT_NE(tty().find(where + "Interrupted\n"), std::string::npos) << tty();
        EXPECT_FALSE(g_session.toggleFlags & TOGGLE_CONNECTED);
    }
    // A key typed ahead that is neither stays for the session.
    memory_console_push_key('x');
    std::ofstream(etc_ + "/NTKIT.INI") << "[TELNET]\nCONNECTTIMEOUT=1\n";
    EXPECT_EQ(command_run_line("open silent.test\n"), 0);
    EXPECT_NE(tty().find(where + "Connection timed out\n"), std::string::npos) << tty();
    KeyEvent k{};
    kbd_read_key(&k, 1);
    EXPECT_EQ(k.character, 'x');
}

TEST_F(Connection, CloseJoinsTheReaderAndResetsTheConnection) {
    g_session.environOffered = 1;
    env_define("DISPLAY", "d:0");
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    // The host turns echo over to itself and asks for an unexported name.
    env_define("HOME", "/h");
    // env_define also exports, so the export is taken back to make HOME a name that is marked when
    // asked for but not sent.
    env_export("HOME", 0);
    // The bytes are IAC WILL ECHO, IAC DO ENVIRON, then a subnegotiation with SEND (1), a variable
    // type (1) and the name.
    host.send(bytes({255, 251, 1, 255, 253, 36, 255, 250, 36, 1, 1}) + "HOME" + bytes({255, 240}));
    // The receive thread handles these bytes in its own time. Both effects must be seen before
    // closing, or the reset values checked below would prove nothing.
    ASSERT_TRUE(eventually([] { return g_session.localEcho == 0 && (env_find("HOME")->flags & ENV_REQUESTED); }));
    // Close must be able to end a waiting reader as well, or joining it would hang.
    g_session.commandMode = 1;  // the reader is parked in its wait
    keymapLoaded = 1;
    EXPECT_EQ(command_run_line("close\n"), 0);
    EXPECT_EQ(keymapLoaded, 0);
    EXPECT_NE(tty().find("Connection closed.\n"), std::string::npos);
    EXPECT_FALSE(g_session.receiveThread.joinable());
    EXPECT_TRUE(host.closed_by_client());
    EXPECT_EQ(g_session.localEcho, 1);
    EXPECT_EQ(g_session.optionsEnabled, 0u);
    // The mark belongs to the connection and is cleared, while HOME itself stays defined.
    EXPECT_EQ(env_find("HOME")->flags & ENV_REQUESTED, 0u);
    EXPECT_EQ(g_session.hostName[0], 0);
    EXPECT_EQ(command_run_line("close\n"), 0);
    EXPECT_NE(tty().find("?Need to be connected first.\n"), std::string::npos);
}

// The reader traces what it received under the trace lock, naming the
// host. A close while such a dump waits for the lock keeps the name until
// the reader is gone: the dump names the host, never an empty one.
TEST_F(Connection, CloseKeepsTheHostNameUntilTheReaderIsGone) {
    const std::string path = etc_ + "/trace.log";
    g_session.debugFile = session_open_append(path.c_str());
    ASSERT_NE(g_session.debugFile, nullptr);
    g_session.traceOn = 1;
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    host.receive_until(kWillNaws);
    std::atomic<int> step{0};  // 1: lock held, 2: close begun, 3: close returned
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(g_session.traceLock);
        step = 1;
        while (step < 2) std::this_thread::yield();
        // Until the close returns without the reader (it cleared the name
        // under a dump still waiting), or long enough for it to have. The
        // name itself is not read here: that would race with the close.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (step != 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (step != 1) std::this_thread::yield();
    host.send("late");
    // Delivered (nothing unacknowledged at the host) and read (nothing
    // queued here): the reader is in its dump, waiting for the lock.
    ASSERT_TRUE(eventually([&] {
        int out = -1, in = -1;
        ::ioctl(host.fd(), SIOCOUTQ, &out);
        ::ioctl(g_session.socket, SIOCINQ, &in);
        return out == 0 && in == 0;
    }));
    step = 2;
    telnet_close();
    step = 3;
    holder.join();
    std::fclose(g_session.debugFile);
    g_session.debugFile = nullptr;
    g_session.traceOn = 0;
    std::ifstream in(path, std::ios::binary);
    std::stringstream trace;
    trace << in.rdbuf();
    EXPECT_NE(trace.str().find("<<<< RECV FROM 127.0.0.1 <<<< \n6c 61 74 65"), std::string::npos) << trace.str();
    EXPECT_EQ(trace.str().find("RECV FROM  "), std::string::npos) << trace.str();
    EXPECT_EQ(g_session.hostName[0], 0);
}

// After close and open again exactly one reader exists: data of the new
// connection reaches the screen once.
TEST_F(Connection, ReopenHasOneReader) {
    record_emulators(true);
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    host.send("first ");
    ASSERT_TRUE(eventually([] { return g_shown == "first "; }));
    g_session.commandMode = 1;
    telnet_close();
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    // Lets the new reader deliver data; command mode was still on from before the close.
    g_session.commandMode = 0;
    ASSERT_TRUE(host.accept());
    host.send("second");
    // "first " and "second" make 12 characters. The wait accepts more, and the pause after it
    // gives a second reader time to add a duplicate, which the exact comparison then catches.
    ASSERT_TRUE(eventually([] { return g_shown.size() >= 12; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(g_shown, "first second");
    record_emulators(false);
}

TEST_F(Connection, DataIsHeldBackInCommandMode) {
    record_emulators(true);
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    receive_pause();
    host.send("later");
    // Absence can't be waited for, so the data gets 300 ms in which it could wrongly appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_shown, "");
    g_session.commandMode = 0;
    EXPECT_TRUE(eventually([] { return g_shown == "later"; }));
    record_emulators(false);
}

// Urgent data (the DM of a Synch) stays in line, so the engine sees IAC DM.
TEST_F(Connection, UrgentDataMarkStaysInTheStream) {
    record_emulators(true);
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    // The block ends in a lone IAC and its command byte follows as urgent data. If TCP kept that
    // byte out of line, the engine would pair the IAC with "b" and "b" would not be shown.
    host.send("a\xff");
    host.send("\xf2", MSG_OOB);
    host.send("b");
    EXPECT_TRUE(eventually([] { return g_shown == "ab"; })) << g_shown;
    record_emulators(false);
}

TEST_F(Connection, HostClosingEndsWithZero) {
    // The receive thread is expected to end the process during the sleep. Code 7 is reached only
    // if it does not, which keeps that failure apart from the expected code 0.
    EXPECT_EXIT(
        {
            command_run_line("open 127.0.0.1\n");
            host.accept();
            host.receive_until(kWillNaws);  // nothing unread: an orderly close, not a reset
            host.send("bye\r\n");
            host.drop();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(0), "Connection closed\\.");
}

TEST_F(Connection, ResetByHostIsFatal) {
    // The key is queued first because the message box waits for one before the process can end
    // with 255.
    EXPECT_EXIT(
        {
            memory_console_push_key(' ');  // answers the message box
            command_run_line("open 127.0.0.1\n");
            host.accept();
            host.reset();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(255), "Connection closed by remote host\\.");
}

TEST_F(Connection, QuitEndsWithOne) {
    // Quit must not return to its caller even with a connection open; if it did, the child would
    // end with 7.
    EXPECT_EXIT(
        {
            command_run_line("open 127.0.0.1\n");
            host.accept();
            command_run_line("quit\n");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace

namespace {

// The same refusal only returns to the prompt in ConnectionRefused; exitOnError turns it into a
// message box and exit code 255. This test has no fixture, so it sets the death test style itself.
TEST(ConnectionFatal, RefusedConnectWithExitOnErrorEndsWithTheBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fresh_session();
            int port;
            {
                LoopbackHost gone;  // closed again at once: nobody listens there
                port = gone.port();
            }
            g_session.port = port;
            g_session.exitOnError = 1;
            memory_console_push_key(' ');
            command_run_line("open 127.0.0.1\n");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(255), "Telnet connect:  Connection refused");
}

}  // namespace

// The receive thread looks at the trace switch after every recv, also while
// command mode holds its block back; the switch is turned meanwhile by the
// main thread (toggle debug). Run under ThreadSanitizer, an unguarded
// switch shows as a race.
TEST_F(Connection, TraceSwitchedInCommandModeWhileTheHostSends) {
    const std::string path = etc_ + "/trace.log";
    std::snprintf(g_session.debugFileName, sizeof g_session.debugFileName, "%s", path.c_str());
    ASSERT_EQ(command_run_line("open 127.0.0.1\n"), 0x2000);
    ASSERT_TRUE(host.accept());
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            host.send("x");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // An odd number of turns: the trace ends switched on.
    for (int i = 0; i < 201; ++i) {
        receive_pause();
        command_run_line("toggle debug\n");
        g_session.commandMode = 0;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
    sender.join();
    host.send("end-mark");
    // The text columns of the dumps, joined: the mark may share a block,
    // and so be split over two dump lines, with the last x's.
    const auto traced = [&] {
        std::ifstream in(path);
        std::string line, text;
        while (std::getline(in, line))
            if (line.rfind("<<<<", 0) != 0 && line.rfind(">>>>", 0) != 0 && line.size() > 50) text += line.substr(50);
        return text.find("end-mark") != std::string::npos;
    };
    EXPECT_TRUE(eventually(traced, 30000)) << "the block after the last turn was not traced";
    g_session.commandMode = 1;
    telnet_close();
    trace_close_files();
}
