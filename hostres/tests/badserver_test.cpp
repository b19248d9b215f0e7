// Lookups against a scripted server that misbehaves in the ways a resolver
// meets on the network: malformed answers, forgeries, errors, silence.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

using hostres_test::EtcScope;
using hostres_test::LoopbackAddr;
using hostres_test::Peer;

struct BadCase {
    const char* mode;         // first label of the name: the server's behaviour
    const char* address;      // expected only address, or null for a failure
    int32_t h_errno_value;    // expected when the lookup fails
    int sock_error;           // expected socket error when it fails (-1: any)
    double max_seconds;       // the lookup ends within this (one pass of 1 s)
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.mode; }

const BadCase kCases[] = {
    {"good", "10.9.0.1", 0, 0, 1},
    {"loop", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"pastend", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"longlabel", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"counts", "10.9.0.1", 0, 0, 1},
    {"rdlenpast", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"shortrr", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"mixed", "10.9.0.7", 0, 0, 1},
    {"cnameother", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"wrongid", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"wrongidthenright", "10.9.0.1", 0, 0, 1},
    {"flood", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"wrongport", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"wrongsource", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"wrongquestion", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"noqr", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"wrongtype", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"short", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"empty", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"servfail", nullptr, hostres::TRY_AGAIN, 0, 1},
    {"refused", nullptr, hostres::NO_RECOVERY, 0, 1},
    {"formerr", nullptr, hostres::NO_RECOVERY, 0, 1},
    {"notimp", nullptr, hostres::NO_RECOVERY, 0, 1},
    {"nxdomain", nullptr, hostres::HOST_NOT_FOUND, 0, 1},
    {"nodata", nullptr, hostres::NO_DATA, 0, 1},
    {"slow", "10.9.0.1", 0, 0, 1.5},
    {"silenttcp", nullptr, hostres::TRY_AGAIN, 10060, 2.5},
    {"tcppartial", "10.9.0.1", 0, 0, 2},
    {"tcpshort", nullptr, hostres::TRY_AGAIN, 10054, 1},
    // A truncated datagram sends the lookup to the stream, whose answer is
    // checked as a datagram is; a mismatch fails the server at once.
    {"tcpwrongid", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpnoqr", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpwrongquestion", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpwrongtype", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpwrongclass", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpnoquestion", nullptr, hostres::TRY_AGAIN, 10054, 1},
    {"tcpcase", "10.9.0.1", 0, 0, 1},
    // A chain of 60 CNAMEs (1124 bytes, over the stream) is followed to
    // its address; a loop, or a chain past the limit of 100, is final.
    {"cname60", "10.9.0.60", 0, 0, 1},
    {"cnameloop", nullptr, hostres::NO_RECOVERY, 0, 1},
    {"cname101", nullptr, hostres::NO_RECOVERY, -1, 1},
};

// The address a mode's answer holds for a family: an IPv4 address, or
// for AAAA (RFC 3596) the same inside 2001:db8::/96.
std::string expected_address(const char* v4, int family) {
    if (family == AF_INET) return v4;
    unsigned char a[16] = {0x20, 0x01, 0x0d, 0xb8};
    ::inet_pton(AF_INET, v4, a + 12);
    char buf[INET6_ADDRSTRLEN];
    return ::inet_ntop(AF_INET6, a, buf, sizeof buf);
}

// One scripted server for each suite, named in a fresh ETC per test.
class ScriptedServer : public ::testing::Test {
protected:
    static inline LoopbackAddr addr{60};
    static inline std::unique_ptr<Peer> server;

    static void SetUpTestSuite() {
        if (!hostres_test::is_root()) return;
        server = std::make_unique<Peer>(hostres_test::source_dir() + "/testing/peers/dns_scripted.py " +
                                        addr.main + " " + addr.alt);
    }
    static void TearDownTestSuite() { server.reset(); }

    std::unique_ptr<EtcScope> etc;

    void SetUp() override {
        HOSTRES_NEED_ROOT();
        ASSERT_TRUE(server && server->ok()) << "scripted server did not start";
        etc = std::make_unique<EtcScope>("nameserver " + addr.main + "\n");
        ASSERT_EQ(RES_INIT(), 0);
        _RES.retrans = 1;
        _RES.retry = 1;
    }
};

// Every mode for A and for AAAA questions.
class BadServer : public ScriptedServer, public ::testing::WithParamInterface<std::tuple<BadCase, int>> {};

TEST_P(BadServer, EndsWithTheRightErrorWithinItsDeadline) {
    const BadCase& c = std::get<0>(GetParam());
    const int family = std::get<1>(GetParam());
    const std::string name = std::string(c.mode) + ".bad.example";
    const auto start = std::chrono::steady_clock::now();
    hostres::hostent* h = family == AF_INET ? GETHOSTBYNAME(name.c_str()) : GETHOSTBYNAME2(name.c_str(), family);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c.address != nullptr) {
        ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO() << " socket error " << sockcore::sock_error();
        ASSERT_NE(h->h_addr_list[0], nullptr);
        char buf[INET6_ADDRSTRLEN];
        EXPECT_EQ(::inet_ntop(family, h->h_addr_list[0], buf, sizeof buf), expected_address(c.address, family));
        EXPECT_EQ(h->h_addr_list[1], nullptr);
        EXPECT_EQ(h->h_length, family == AF_INET ? 4 : 16);
        EXPECT_EQ(h->h_addrtype, family);
    } else {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(TCP_H_ERRNO(), c.h_errno_value);
        if (c.sock_error >= 0) {
            EXPECT_EQ(sockcore::sock_error(), c.sock_error);
        }
    }
    // A generous bound: the point is that no answer restarts the wait.
    EXPECT_LT(took, c.max_seconds + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BadServer,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(AF_INET, AF_INET6)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).mode) +
                                    (std::get<1>(info.param) == AF_INET ? "" : "_aaaa");
                         });

TEST_F(BadServer, StreamAnswerWithManyRecordsKeepsTheFirst35) {
    hostres::hostent* h = GETHOSTBYNAME("bigtcp.bad.example");
    ASSERT_NE(h, nullptr);
    int n = 0;
    while (h->h_addr_list[n] != nullptr) ++n;
    EXPECT_EQ(n, 35);
}

TEST_F(BadServer, LongCnameChainNamesItsEndAndListsTheFirst34Links) {
    hostres::hostent* h = GETHOSTBYNAME("cname60.bad.example");
    ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO();
    EXPECT_STREQ(h->h_name, "c60.cname60.bad.example");
    int n = 0;
    while (h->h_aliases[n] != nullptr) ++n;
    ASSERT_EQ(n, 34);
    EXPECT_STREQ(h->h_aliases[0], "cname60.bad.example");
    EXPECT_STREQ(h->h_aliases[33], "c33.cname60.bad.example");
}

// Counts the sockets the resolver opens, through the system call table.
int sockets_opened = 0;
int counting_socket(int domain, int type, int protocol) {
    ++sockets_opened;
    return ntk::sys_ops_real.socket(domain, type, protocol);
}

TEST_F(BadServer, MismatchedStreamAnswerFailsThatServerAndTheNextIsAsked) {
    // The same server twice: its first stream answer carries a wrong
    // identifier, its second is right.
    etc = std::make_unique<EtcScope>("nameserver " + addr.main + "\nnameserver " + addr.main + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    ntk::sys_ops.socket = counting_socket;
    sockets_opened = 0;
    hostres::hostent* h = GETHOSTBYNAME("tcpbadthengood.bad.example");
    ntk::sys_ops = ntk::sys_ops_real;
    ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO() << " socket error " << sockcore::sock_error();
    char buf[INET_ADDRSTRLEN];
    EXPECT_STREQ(::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf), "10.9.0.1");
    EXPECT_EQ(h->h_addr_list[1], nullptr);
    // One datagram socket, then a stream per server: the rejected answer
    // closed the first connection.
    EXPECT_EQ(sockets_opened, 3);

    // With one server the wrong identifier ends the lookup; the next
    // stream answer is right again.
    etc = std::make_unique<EtcScope>("nameserver " + addr.main + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    EXPECT_EQ(GETHOSTBYNAME("tcpbadthengood.bad.example"), nullptr);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    EXPECT_EQ(sockcore::sock_error(), 10054);
    EXPECT_NE(GETHOSTBYNAME("tcpbadthengood.bad.example"), nullptr);
}

TEST_F(BadServer, StaleAnswerOnAKeptStreamIsNotTaken) {
    _RES.options |= hostres::RES_USEVC | hostres::RES_STAYOPEN;
    // The server answers this query twice; the copy stays in the stream.
    hostres::hostent* h = GETHOSTBYNAME("tcptwice.bad.example");
    ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO() << " socket error " << sockcore::sock_error();
    char buf[INET_ADDRSTRLEN];
    EXPECT_STREQ(::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf), "10.9.0.2");
    // The next query on the kept connection reads that copy first: another
    // identifier and question, so it is no answer for this name.
    EXPECT_EQ(GETHOSTBYNAME("good.bad.example"), nullptr);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    EXPECT_EQ(sockcore::sock_error(), 10054);
    // That connection was dropped; a fresh one gets the real answer.
    h = GETHOSTBYNAME("good.bad.example");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf), "10.9.0.1");
    // A datagram lookup closes the kept stream, which later tests must not
    // find.
    _RES.options &= ~(hostres::RES_USEVC | hostres::RES_STAYOPEN);
    EXPECT_NE(GETHOSTBYNAME("good.bad.example"), nullptr);
}

TEST_F(BadServer, StreamAnswerCutForASmallBufferIsStillCheckedWhole) {
    _RES.options |= hostres::RES_USEVC;
    std::string labels;
    for (int i = 0; i < 4; ++i) labels += "." + std::string(50, static_cast<char>('a' + i));
    uint8_t query[512], answer[100];
    // The question does not fit in the caller's 100 bytes; it is compared
    // all the same, and the stream stays in step for the next query.
    for (int i = 0; i < 2; ++i) {
        const std::string name = "good" + labels + ".bad.example";
        const int32_t n = RES_MKQUERY(0, name.c_str(), 1, 1, nullptr, 0, nullptr, query, sizeof query);
        ASSERT_GT(n, 200);
        const int32_t r = RES_SEND(query, n, answer, sizeof answer);
        ASSERT_EQ(r, 100) << "socket error " << sockcore::sock_error();
        EXPECT_TRUE(answer[2] & 0x02);
        EXPECT_EQ(_GETSHORT(answer), _GETSHORT(query));
    }
    // Here only the type, past the caller's buffer, differs.
    const std::string name = "tcpwrongtype" + labels + ".bad.example";
    const int32_t n = RES_MKQUERY(0, name.c_str(), 1, 1, nullptr, 0, nullptr, query, sizeof query);
    EXPECT_EQ(RES_SEND(query, n, answer, sizeof answer), -1);
    EXPECT_EQ(sockcore::sock_error(), 10054);
}

TEST_F(BadServer, StreamServerThatNeverAcceptsTimesOut) {
    // A listener whose queue is full: further connection requests are
    // dropped, so connect would wait for the kernel's own limit (minutes).
    const LoopbackAddr full(62);
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    ::inet_pton(AF_INET, full.main.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(l, 0), 0);
    int fill[4];
    for (int& f : fill) {
        f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(100000);
    etc = std::make_unique<EtcScope>("nameserver " + full.main + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    _RES.options |= hostres::RES_USEVC;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GETHOSTBYNAME("good.bad.example"), nullptr);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    EXPECT_EQ(sockcore::sock_error(), 10060);
    EXPECT_LT(took, 3.0);
    for (int f : fill) ::close(f);
    ::close(l);
}

TEST_F(BadServer, StreamToAClosedPortIsRefused) {
    const LoopbackAddr closed(63);
    etc = std::make_unique<EtcScope>("nameserver " + closed.main + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    _RES.options |= hostres::RES_USEVC;
    EXPECT_EQ(GETHOSTBYNAME("good.bad.example"), nullptr);
    EXPECT_EQ(sockcore::sock_error(), 10061);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
}

// Nothing listens on port 53 of the first servers: each refuses at once
// (ICMP port unreachable) and the lookup goes on without waiting out the
// time-outs; refused by all, it fails at once with 10061.
TEST_F(BadServer, DatagramServerWithNothingListeningIsSkippedAtOnce) {
    const LoopbackAddr closed(63);
    for (const bool thenGood : {true, false}) {
        SCOPED_TRACE(thenGood);
        std::string conf = "nameserver " + closed.main + "\nnameserver " + closed.alt + "\n";
        if (thenGood) conf += "nameserver " + addr.main + "\n";
        etc = std::make_unique<EtcScope>(conf);
        ASSERT_EQ(RES_INIT(), 0);
        _RES.retrans = 5;
        _RES.retry = 2;
        const auto start = std::chrono::steady_clock::now();
        hostres::hostent* h = GETHOSTBYNAME("good.bad.example");
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (thenGood) {
            EXPECT_NE(h, nullptr);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(sockcore::sock_error(), 10061);
        }
        // A single time-out would be 5 s; the margin is for a loaded 2-core
        // machine running the sanitizer builds.
        EXPECT_LT(took, 3.0);
    }
}

std::string first_address(const hostres::hostent* h) {
    if (h == nullptr || h->h_addr_list[0] == nullptr) return "(none)";
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf);
}

// RFC 7766 section 5: the server that truncated its answer is asked again
// over a stream, not the next server of the list. Each server's stream
// answer names that server.
TEST_F(BadServer, TruncatedAnswerIsAskedAgainOfTheSameServer) {
    const LoopbackAddr other(66);
    Peer second(hostres_test::source_dir() + "/testing/peers/dns_scripted.py " + other.main + " " + other.alt);
    ASSERT_TRUE(second.ok()) << "second scripted server did not start";
    for (const auto& [first, next] : {std::pair{addr.main, other.main}, std::pair{other.main, addr.main}}) {
        SCOPED_TRACE(first);
        etc = std::make_unique<EtcScope>("nameserver " + first + "\nnameserver " + next + "\n");
        ASSERT_EQ(RES_INIT(), 0);
        _RES.retrans = 1;
        _RES.retry = 1;
        hostres_test::StreamConnects connects;
        EXPECT_EQ(first_address(GETHOSTBYNAME("tcpwho.bad.example")), first);
        EXPECT_EQ(connects.seen, std::vector<std::string>{first});
    }
}

// The same server behaviours over each transport: what the lookup ends in.
struct TransportCase {
    const char* label;
    const char* mode;       // first label of the name; null: a server address with nothing listening
    const char* address;    // the answer's address, or null for a failure
    int32_t h_errno_value;  // when it fails
    int udp_error;          // socket error after the failure, over datagrams
    int tcp_error;          // and over a stream
};

const TransportCase kTransportCases[] = {
    {"answer", "good", "10.9.0.1", 0, 0, 0},
    {"silent", "silent", nullptr, hostres::TRY_AGAIN, 10060, 10060},
    {"nothing_listening", nullptr, nullptr, hostres::TRY_AGAIN, 10061, 10061},
    // A datagram that is no answer is ignored until the time-out; on a
    // stream there is nothing else to wait for.
    {"wrong_identifier", "wrongid", nullptr, hostres::TRY_AGAIN, 10060, 10054},
    {"five_bytes", "short", nullptr, hostres::TRY_AGAIN, 10060, 10054},
    {"nxdomain", "nxdomain", nullptr, hostres::HOST_NOT_FOUND, 0, 0},
    {"servfail", "servfail", nullptr, hostres::TRY_AGAIN, 0, 0},
    {"refused_rcode", "refused", nullptr, hostres::NO_RECOVERY, 0, 0},
};

void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.label; }

class Transport : public ScriptedServer, public ::testing::WithParamInterface<std::tuple<TransportCase, bool>> {};

TEST_P(Transport, EndsTheSameWayOverEither) {
    const auto& [c, stream] = GetParam();
    const LoopbackAddr closed(63);
    if (c.mode == nullptr) {
        etc = std::make_unique<EtcScope>("nameserver " + closed.main + "\n");
        ASSERT_EQ(RES_INIT(), 0);
        _RES.retrans = 1;
        _RES.retry = 1;
    }
    if (stream) _RES.options |= hostres::RES_USEVC;
    const std::string name = std::string(c.mode != nullptr ? c.mode : "good") + ".bad.example";
    sockcore::sock_set_error(12345);
    hostres::hostent* h = GETHOSTBYNAME(name.c_str());
    if (c.address != nullptr) {
        EXPECT_EQ(first_address(h), c.address);
        EXPECT_EQ(TCP_H_ERRNO(), 0);  // an answer leaves no lookup error
    } else {
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(TCP_H_ERRNO(), c.h_errno_value);
    }
    EXPECT_EQ(sockcore::sock_error(), stream ? c.tcp_error : c.udp_error);
}

INSTANTIATE_TEST_SUITE_P(Cases, Transport, ::testing::Combine(::testing::ValuesIn(kTransportCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) ? "_tcp" : "_udp");
                         });

// Counts the queries that leave, over either transport.
int queries_sent = 0;
ssize_t counting_sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t tolen) {
    ++queries_sent;
    return ntk::sys_ops_real.sendto(fd, buf, len, flags, to, tolen);
}
int counting_connect(int fd, const sockaddr* to, socklen_t len) {
    int type = 0;
    socklen_t tl = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) == 0 && type == SOCK_STREAM) ++queries_sent;
    return ntk::sys_ops_real.connect(fd, to, len);
}

// A refused server ends the search list at once: the next domain is not
// asked of a server that is not there.
class TransportSearch : public ScriptedServer, public ::testing::WithParamInterface<bool> {};

TEST_P(TransportSearch, RefusedServerEndsTheSearchList) {
    const bool stream = GetParam();
    const LoopbackAddr closed(63);
    etc = std::make_unique<EtcScope>("nameserver " + closed.main + "\nsearch one.example two.example\n");
    ASSERT_EQ(RES_INIT(), 0);
    _RES.retrans = 1;
    _RES.retry = 1;
    if (stream) _RES.options |= hostres::RES_USEVC;
    queries_sent = 0;
    ntk::sys_ops.sendto = counting_sendto;
    ntk::sys_ops.connect = counting_connect;
    EXPECT_EQ(GETHOSTBYNAME("good"), nullptr);
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_EQ(queries_sent, 1);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    EXPECT_EQ(sockcore::sock_error(), 10061);
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportSearch, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "tcp" : "udp"); });

TEST_F(BadServer, OutOfRangeSettingsAreClamped) {
    _RES.nscount = 7;
    _RES.retrans = 0;
    _RES.retry = -3;
    EXPECT_NE(GETHOSTBYNAME("good.bad.example"), nullptr);
    _RES.nscount = 0;
    EXPECT_NE(GETHOSTBYNAME("good.bad.example"), nullptr);
}

TEST_F(BadServer, ResSendRejectsBadArguments) {
    uint8_t answer[512];
    sockcore::sock_set_error(0);
    EXPECT_EQ(RES_SEND(nullptr, 20, answer, sizeof answer), -1);
    const uint8_t tiny[5] = {};
    EXPECT_EQ(RES_SEND(tiny, sizeof tiny, answer, sizeof answer), -1);
    EXPECT_EQ(sockcore::sock_error(), 10014);
}

}  // namespace
