// The relay exchange against a scripted SOCKS v4 relay on loopback: refusal
// codes, split replies, silence, a closing relay, the BIND replies, relay
// lists and deny rules.
#include "sockgate/ops.h"
#include "sockgate/state.h"
#include "sockgate/tests/sg_env.h"
#include "sockgate/tests/fresh_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

namespace sockgate {
namespace {

using namespace std::chrono_literals;
using sgtest::inet;
using sgtest::sa;

// What the relay sends after reading a request: each reply of `replies`
// (8 bytes) in turn, optionally one byte at a time, then holds the line
// open (or closes it when close_after).
struct Script {
    // Sent as raw bytes, so an entry may also be cut short, as in RelayClosingMidReplyFails. An
    // empty list makes a relay that takes the request and stays silent.
    std::vector<std::string> replies;
    // With 5 ms after each byte a full reply takes about 40 ms, within the 100 ms wait that
    // Relayed sets.
    bool bytewise = false;
    bool close_after = false;
};

// Builds the 8 bytes of a SOCKS v4 reply: version, code, port in bytes 2 and 3, address in bytes 4
// to 7. Port and address are in network order, so port 0x1234 is sent as 12 34. The defaults suit
// replies where only the code matters.
std::string reply(uint8_t code, uint16_t port = 0, const char* addr = "0.0.0.0", uint8_t version = 0) {
    std::string r(8, '\0');
    r[0] = static_cast<char>(version);
    r[1] = static_cast<char>(code);
    uint16_t p = htons(port);
    uint32_t a = inet_addr(addr);
    std::memcpy(&r[2], &p, 2);
    std::memcpy(&r[4], &a, 4);
    return r;
}

// Listens on a loopback port and serves connections one after another on a single thread, playing
// the whole script anew for each. Requests are shared with the test thread under lock_, and the
// two flags are atomic. held_ needs no lock: only the thread touches it until the destructor has
// joined it.
class ScriptedRelay {
public:
    explicit ScriptedRelay(Script s) : script_(std::move(s)) {
        lfd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel pick a free one, which getsockname reads back, so tests running
        // side by side do not collide.
        sockaddr_in a = inet("127.0.0.1", 0);
        ::bind(lfd_, sa(a), sizeof a);
        ::listen(lfd_, 16);
        socklen_t l = sizeof a;
        ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket is already listening: a client that connects before the
        // first accept waits in the backlog.
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedRelay() {
        // The order matters: the flag first, then shutdown to wake the thread out of accept4, then
        // the join. The descriptor is closed only after that, so its number cannot be reused while
        // the thread still works with it.
        stop_ = true;
        ::shutdown(lfd_, SHUT_RDWR);
        thread_.join();
        ::close(lfd_);
        for (int fd : held_) ::close(fd);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    // Returns a copy made under the lock. An index past the end gives an empty string, so a
    // missing request shows up as a failed comparison.
    std::string request(size_t i) {
        std::lock_guard g(lock_);
        return i < requests_.size() ? requests_[i] : std::string();
    }

private:
    void run() {
        for (;;) {
            int fd = ::accept4(lfd_, nullptr, nullptr, SOCK_CLOEXEC);
            // The flag is checked after a successful accept as well, since a client may arrive
            // just as the relay is being stopped.
            if (fd < 0 || stop_) {
                if (fd >= 0) ::close(fd);
                return;
            }
            ++connections_;
            std::string req;
            char c;
            while (::recv(fd, &c, 1, 0) == 1) {
                req.push_back(c);
                // The first eight bytes may contain zeros, as port 80 does (00 50), so a NUL ends
                // the request only after them. With the user id tester that is 8 + 6 + 1 = 15
                // bytes.
                if (req.size() > 8 && c == '\0') break;
            }
            {
                std::lock_guard g(lock_);
                // Stored before any reply goes out, so a client that has its reply can count on
                // the request being recorded.
                requests_.push_back(req);
            }
            for (const auto& r : script_.replies) {
                if (script_.bytewise) {
                    for (char b : r) {
                        ::send(fd, &b, 1, MSG_NOSIGNAL);
                        std::this_thread::sleep_for(5ms);
                    }
                } else {
                    ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                }
                // Keeps successive replies apart in time. The next connection is not accepted
                // until this one's script has ended.
                std::this_thread::sleep_for(20ms);
            }
            // A connection left open looks silent to the client; a closed one would look like an
            // end of file, which is a different failure.
            if (script_.close_after) ::close(fd);
            else held_.push_back(fd);
        }
    }

    Script script_;
    int lfd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    // Declared last, so the members run() uses are constructed before the thread can exist.
    std::thread thread_;
};

class Relayed : public ::testing::Test {
protected:
    void start(Script s, const std::string& rules) {
        // The relay comes first because its port goes into the environment, and both the
        // environment and the rules must be ready before SOCKSinit. wait_ms is changed after it,
        // directly in the state.
        relay_ = std::make_unique<ScriptedRelay>(std::move(s));
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, relay_->port(), "127.0.0.1");
        etc_.write("socks.cfg", rules);
        SOCKSinit();
        socks_state.wait_ms = 100;   // keep the silent-relay case short
    }
    // Sockets are remembered so that TearDown closes them even when an ASSERT leaves the case
    // early.
    int tcp() {
        int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        fds_.push_back(s);
        return s;
    }
    void TearDown() override {
        // Runs before relay_ is destroyed. A relay thread still reading from an open client would
        // keep the join in its destructor waiting; closing the sockets ends that read.
        for (int s : fds_) sockcore::sock_close(s);
    }
    sgtest::TempDir etc_;
    std::unique_ptr<ScriptedRelay> relay_;
    std::vector<int> fds_;
    const sockaddr_in dst_ = inet("127.0.0.2", 80);
};

struct CodeCase {
    const char* name;
    uint8_t code;
    int result;
    int error;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ReplyCode : public Relayed, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ReplyCode, OnlyGrantedConnects) {
    const CodeCase& c = GetParam();
    start({.replies = {reply(c.code)}}, "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    // Cleared first, so that the number read afterwards comes from this call.
    sockcore::sock_set_error(0);
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), c.result);
    if (c.result < 0) {
        EXPECT_EQ(sockcore::sock_error(), c.error);
    }
    // Version 4, CONNECT, port 80, 127.0.0.2, the user id and its NUL.
    EXPECT_EQ(relay_->request(0), std::string("\x04\x01\x00\x50\x7f\x00\x00\x02tester\0", 15));
}

// The four documented codes and one unknown. Only 90 connects; the rest give the same error
// number, so a caller cannot tell the reasons for a refusal apart.
INSTANTIATE_TEST_SUITE_P(Codes, ReplyCode,
                         ::testing::Values(CodeCase{"granted_90", 90, 0, 0},
                                           CodeCase{"rejected_91", 91, -1, 10061},
                                           CodeCase{"no_identd_92", 92, -1, 10061},
                                           CodeCase{"ident_mismatch_93", 93, -1, 10061},
                                           CodeCase{"unknown_code_is_refusal", 7, -1, 10061}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply whose version byte is not 0 is no grant, whatever its code.
class ReplyVersion : public Relayed, public ::testing::WithParamInterface<int> {};

TEST_P(ReplyVersion, OtherThanZeroIsRefused) {
    // The code is 90 in each run, so the version byte alone causes the refusal.
    start({.replies = {reply(90, 0, "0.0.0.0", static_cast<uint8_t>(GetParam()))}}, "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    sockcore::sock_set_error(0);
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
}

INSTANTIATE_TEST_SUITE_P(Versions, ReplyVersion, ::testing::Values(1, 4, 5, 255));

TEST_F(Relayed, ReplyOneByteAtATime) {
    // A single recv may return one byte, so the reader has to gather input until all eight are
    // there.
    start({.replies = {reply(90)}, .bytewise = true}, "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), 0);
}

TEST_F(Relayed, SilentRelayTimesOut) {
    // An empty script: the relay accepts, reads the request and answers nothing, leaving the
    // client to run into its wait limit.
    start({}, "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    // A different number from the refusals' 10061, so a caller can tell a silent relay from one
    // that said no.
    EXPECT_EQ(sockcore::sock_error(), 10060);
    EXPECT_NE(err.find("select in GetDst"), std::string::npos) << err;
}

TEST_F(Relayed, RelayClosingMidReplyFails) {
    // Version 0, code 90 and half a port, then the close. The code already reads as a grant, yet
    // an incomplete reply must not count as one. The explicit length keeps the zero bytes in the
    // string.
    start({.replies = {std::string("\x00\x5a\x00", 3)}, .close_after = true},
          "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("recv in GetDst"), std::string::npos) << err;
}

TEST_F(Relayed, BindReportsRelayAddressAndRefusedSecondReplyFails) {
    // First connection: the control CONNECT; second: the BIND, whose first
    // reply has address 0 and whose second reply refuses.
    start({.replies = {reply(90, 0x1234, "0.0.0.0"), reply(91, 0, "0.0.0.0")}},
          "sockd 0.0.0.0 0.0.0.0\n");
    // The control connection has to come first: without an earlier Rconnect, Rbind works locally,
    // as BindBeforeAnyConnectIsDirect shows. It plays the same script, so the second reply is sent
    // here too and goes unread.
    int c = tcp();
    ASSERT_EQ(Rconnect(c, sa(dst_), sizeof dst_), 0);
    int d = tcp();
    sockaddr_in any = inet("0.0.0.0", 0);
    ASSERT_EQ(Rbind(d, sa(any), sizeof any), 0);
    EXPECT_EQ(relay_->request(1), std::string("\x04\x02\x00\x50\x7f\x00\x00\x02tester\0", 15));
    sockaddr_in where{};
    int len = sizeof where;
    ASSERT_EQ(Rgetsockname(d, reinterpret_cast<sockaddr*>(&where), &len), 0);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(where.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(ntohs(where.sin_port), 0x1234);
    EXPECT_EQ(Rlisten(d, 1), 0);
    sockaddr_in peer{};
    int plen = sizeof peer;
    // Raccept waits for the second reply on the BIND connection; its code 91 makes the call fail.
    EXPECT_EQ(Raccept(d, reinterpret_cast<sockaddr*>(&peer), &plen), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
}

TEST_F(Relayed, BindSecondReplyWithAVersionIsRefused) {
    // The second reply has the granting code 90 and a full address, but its version byte is 4,
    // which is enough to refuse it.
    start({.replies = {reply(90, 0x1234, "0.0.0.0"), reply(90, 0x4321, "127.0.0.5", 4)}},
          "sockd 0.0.0.0 0.0.0.0\n");
    int c = tcp();
    ASSERT_EQ(Rconnect(c, sa(dst_), sizeof dst_), 0);
    int d = tcp();
    sockaddr_in any = inet("0.0.0.0", 0);
    ASSERT_EQ(Rbind(d, sa(any), sizeof any), 0);
    EXPECT_EQ(Rlisten(d, 1), 0);
    sockaddr_in peer{};
    int plen = sizeof peer;
    EXPECT_EQ(Raccept(d, reinterpret_cast<sockaddr*>(&peer), &plen), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
}

TEST_F(Relayed, GetsocknameCopiesNoMoreThanTheCallersLength) {
    start({.replies = {reply(90, 0x1234, "127.0.0.9")}}, "sockd 0.0.0.0 0.0.0.0\n");
    int c = tcp();
    ASSERT_EQ(Rconnect(c, sa(dst_), sizeof dst_), 0);
    int d = tcp();
    sockaddr_in any = inet("0.0.0.0", 0);
    ASSERT_EQ(Rbind(d, sa(any), sizeof any), 0);
    unsigned char buf[16];
    std::memset(buf, 0xEE, sizeof buf);
    // Four bytes hold the family and the port: the port starts at offset 2, so buf[2] is the high
    // byte of 0x1234. The address would start at buf[4], where the 0xEE filling has to survive.
    int len = 4;
    ASSERT_EQ(Rgetsockname(d, reinterpret_cast<sockaddr*>(buf), &len), 0);
    EXPECT_EQ(buf[4], 0xEE);   // nothing written past the 4 bytes given
    EXPECT_EQ(buf[2], 0x12);
}

TEST_F(Relayed, DeadRelayFallsOverAndTheListIsNotConsumed) {
    start({.replies = {reply(90)}}, "sockd @=127.0.0.3,127.0.0.1 0.0.0.0 0.0.0.0\n");
    // Repeated because the list must be whole each time: if a failed or used entry were removed, a
    // later round would run out of relays.
    for (int i = 0; i < 3; ++i) {
        int s = tcp();
        EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), 0) << "connection " << i;
    }
    EXPECT_EQ(relay_->connections(), 3);
}

TEST_F(Relayed, DenyRuleRefusesWithoutConnecting) {
    // The first matching rule decides, although the second would relay the same destination.
    start({.replies = {reply(90)}}, "deny 127.0.0.2 255.255.255.255\nsockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
    // The socket was never connected anywhere.
    sockaddr_in peer{};
    int len = sizeof peer;
    EXPECT_EQ(sockcore::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len), -1);
    EXPECT_EQ(relay_->connections(), 0);
}

// SOCKS v4 carries no IPv6 address: an IPv6 destination the rules would
// relay, or deny, is refused with the reason instead of going direct past
// the relay; the IPv6 loopback stays direct, as 127.0.0.1 does.
TEST_F(Relayed, Ipv6DestinationsTheRulesWouldRelayAreRefused) {
    const struct {
        const char* rules;
        std::string said;  // after "sockgate: connect [2001:db8::1]:80 refused"
    } cases[] = {
        {"sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n", ": a SOCKS v4 relay carries IPv4 only (relayed by rule 1 of "},
        {"direct 10.0.0.0 255.0.0.0\ndeny 0.0.0.0 0.0.0.0\n", " by rule 2 of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        // Called once for each row: it replaces the relay, resets the state and writes the new
        // rules, so the connection count starts at 0 again.
        start({.replies = {reply(90)}}, c.rules);
        // The relay reason is given in brackets after a colon, so its expected line needs a
        // closing bracket after the path; the deny reason has none.
        const bool relayed = c.said[0] == ':';
        int s = sockcore::socket(AF_INET6, SOCK_STREAM, 0);
        fds_.push_back(s);
        sockaddr_in6 far{};
        far.sin6_family = AF_INET6;
        far.sin6_port = htons(80);
        ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::1", &far.sin6_addr), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Rconnect(s, reinterpret_cast<sockaddr*>(&far), sizeof far), -1);
        EXPECT_EQ(sockcore::sock_error(), 10061);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "sockgate: connect [2001:db8::1]:80 refused" + c.said +
                                                                 etc_.file("socks.cfg") + (relayed ? ")\n" : "\n"));
        // Refused before any relay was contacted, not after a failed attempt.
        EXPECT_EQ(relay_->connections(), 0);
        // The loopback is reached directly.
        int l = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 again: getsockname writes the chosen port back into here, which then serves as
        // the destination. No accept is needed, since the kernel completes the connection from the
        // listen queue.
        sockaddr_in6 here{};
        here.sin6_family = AF_INET6;
        here.sin6_addr = in6addr_loopback;
        ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
        ASSERT_EQ(::listen(l, 1), 0);
        socklen_t hl = sizeof here;
        ASSERT_EQ(::getsockname(l, reinterpret_cast<sockaddr*>(&here), &hl), 0);
        int t = sockcore::socket(AF_INET6, SOCK_STREAM, 0);
        fds_.push_back(t);
        // Both rule sets would relay or deny this as an ordinary destination, so success shows
        // that the loopback is settled before them.
        EXPECT_EQ(Rconnect(t, reinterpret_cast<sockaddr*>(&here), sizeof here), 0);
        EXPECT_EQ(relay_->connections(), 0);
        ::close(l);
    }
}

TEST_F(Relayed, WithoutRulesFileSocksServerRelaysEverything) {
    start({.replies = {reply(90)}}, "");
    // start leaves an empty file, and an empty file means that no rule matches and the connection
    // goes direct. Only a missing file lets SOCKS_SERVER decide. It is removed after SOCKSinit, so
    // the decision has to look for the file itself.
    std::remove(etc_.file("socks.cfg").c_str());
    int s = tcp();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), 0);
    EXPECT_EQ(relay_->connections(), 1);
}

TEST_F(Relayed, NoRelayInTheListRefuses) {
    start({}, "sockd @=127.0.0.3 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    EXPECT_EQ(sockcore::sock_error(), 10061);
}

TEST_F(Relayed, NonBlockingSocketIsReported) {
    start({.replies = {reply(90)}}, "sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    // Switched before the call: Rconnect refuses a non-blocking socket with a message instead of
    // starting an exchange it would have to wait for.
    sockcore::ioctl_nonblocking(s, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Rconnect(s, sa(dst_), sizeof dst_), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "non-blocking connect() not yet supported\n");
}

TEST_F(Relayed, BindBeforeAnyConnectIsDirect) {
    start({.replies = {reply(90)}}, "sockd 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    // No Rconnect came before, so there is no destination a BIND request could carry and the
    // socket is bound locally, although the rule relays everything.
    sockaddr_in local = inet("127.0.0.1", 0);
    ASSERT_EQ(Rbind(s, sa(local), sizeof local), 0);
    ASSERT_EQ(Rlisten(s, 1), 0);
    sockaddr_in where{};
    int len = sizeof where;
    ASSERT_EQ(Rgetsockname(s, reinterpret_cast<sockaddr*>(&where), &len), 0);
    EXPECT_NE(where.sin_port, 0);   // a real local port, not a relay's
    EXPECT_EQ(relay_->connections(), 0);
}

TEST_F(Relayed, ConcurrentDecisionsKeepTheirRelayLists) {
    // The dead first entry makes each connection go through the list, so a list shared between
    // threads and changed by one of them would show up as a failure in another.
    start({.replies = {reply(90)}}, "sockd @=127.0.0.3,127.0.0.1 0.0.0.0 0.0.0.0\n");
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // Not taken from tcp(), because fds_ has no lock; each thread closes its own
                // socket instead.
                int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
                if (Rconnect(s, sa(dst_), sizeof dst_) == 0) ++ok;
                sockcore::sock_close(s);
            }
        });
    for (auto& t : threads) t.join();
    // Four threads with ten connections each. The relay serves one at a time and pauses 20 ms
    // after its reply, so more threads would lengthen the queue towards the 100 ms wait.
    EXPECT_EQ(ok, 40);
}

}  // namespace
}  // namespace sockgate
