// Lookups against a real DNS server (nsd) on a private loopback address.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

using hostres_test::EtcScope;

// Resolves names through the upper-case exports against the server the fixture sets up, then
// checks entries, error codes, trace text and the system calls made. The settings in _RES, the
// kept socket and the table ntk::sys_ops are shared by the whole process: SetUp prepares the
// configuration and time-outs for each test, and tests that swap a system call copy sys_ops_real
// back afterwards. Lookups also share their result entry, so addrs copies the addresses out as
// text; it needs a non-null entry, which callers check first.
std::vector<std::string> addrs(const hostres::hostent* h) {
    std::vector<std::string> v;
    char buf[INET_ADDRSTRLEN];
    for (char** p = h->h_addr_list; *p != nullptr; ++p) v.emplace_back(::inet_ntop(AF_INET, *p, buf, sizeof buf));
    return v;
}

std::vector<std::string> addrs6(const hostres::hostent* h) {
    std::vector<std::string> v;
    char buf[INET6_ADDRSTRLEN];
    for (char** p = h->h_addr_list; *p != nullptr; ++p) v.emplace_back(::inet_ntop(AF_INET6, *p, buf, sizeof buf));
    return v;
}

// An entry without aliases has a list holding just the null, which gives an empty vector.
std::vector<std::string> aliases(const hostres::hostent* h) {
    std::vector<std::string> v;
    for (char** p = h->h_aliases; *p != nullptr; ++p) v.emplace_back(*p);
    return v;
}

class Dns : public hostres_test::NsdSuite<53> {
protected:
    void SetUp() override {
        HOSTRES_NEED_ROOT();
        // The order counts: a single label is tried under sub.test.example before test.example.
        use_server("search sub.test.example test.example\n");
        // A name the server does not know, so an answer for it can come from this file alone.
        etc->dir.write("hosts", "10.7.7.7 hostsonly.test.example hostsonly\n");
        _RES.retrans = 2;
        _RES.retry = 2;
    }
};

TEST_F(Dns, SingleAndMultipleAddresses) {
    hostres::hostent* h = GETHOSTBYNAME("single.test.example");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "single.test.example");
    EXPECT_EQ(h->h_addrtype, 2);
    EXPECT_EQ(h->h_length, 4);
    EXPECT_EQ(addrs(h), std::vector<std::string>{"10.1.0.1"});
    EXPECT_TRUE(aliases(h).empty());

    // The final dot marks the name as complete; no search domain is added.
    h = GETHOSTBYNAME("multi.test.example.");
    ASSERT_NE(h, nullptr);
    auto got = addrs(h);
    // A server may rotate the records of a set, so the order is not part of the check.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"10.2.0.1", "10.2.0.2", "10.2.0.3"}));
}

TEST_F(Dns, TruncatedAnswerSwitchesToAStream) {
    // Even with compressed names, 40 address records take 40 * 16 = 640 bytes, more than the 512
    // of a plain datagram.
    hostres::hostent* h = GETHOSTBYNAME("big.test.example");
    ASSERT_NE(h, nullptr);
    const auto got = addrs(h);
    // 40 records arrive over the stream; the entry holds the first 35.
    ASSERT_EQ(got.size(), 35u);
    // rfind from position 0 tests for a prefix.
    for (const std::string& a : got) EXPECT_EQ(a.rfind("10.40.0.", 0), 0u) << a;

    // Taking the truncated datagram as it is gives no such list.
    _RES.options |= hostres::RES_IGNTC;
    h = GETHOSTBYNAME("big.test.example");
    // After 12 bytes of header and 22 of question, 512 bytes have room for 29 records at most; the
    // server may also send none.
    EXPECT_TRUE(h == nullptr || addrs(h).size() < 35u);
}

TEST_F(Dns, TruncatedAnswerIsAskedAgainOfTheSameServer) {
    // The second server has nothing listening: the stream must go to nsd,
    // which truncated the datagram (RFC 7766 section 5).
    const hostres_test::LoopbackAddr closed(63);
    etc = std::make_unique<EtcScope>("nameserver " + addr.main + "\nnameserver " + closed.main + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    hostres::hostent* h;
    {
        hostres_test::StreamConnects connects;
        h = GETHOSTBYNAME("big.test.example");
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(addrs(h).size(), 35u);
    EXPECT_EQ(hostres_test::StreamConnects::seen, std::vector<std::string>{addr.main});
}

TEST_F(Dns, AnAnswerLeavesNoLookupError) {
    const struct {
        const char* name;
        const char* official;
    } cases[] = {
        {"single.test.example", "single.test.example"},  // asked as written
        {"web", "web.sub.test.example"},                  // first search domain
        {"single", "single.test.example"},                // second, after a miss
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GETHOSTBYNAME("missing.test.example"), nullptr);
        ASSERT_EQ(TCP_H_ERRNO(), hostres::HOST_NOT_FOUND);
        hostres::hostent* h = GETHOSTBYNAME(c.name);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_STREQ(h->h_name, c.official);
        EXPECT_EQ(TCP_H_ERRNO(), 0) << c.name;
        EXPECT_EQ(H_ERRNO, 0) << c.name;
    }
    const uint32_t a = ::inet_addr("10.1.0.1");
    EXPECT_EQ(GETHOSTBYNAME("missing.test.example"), nullptr);
    ASSERT_NE(GETHOSTBYADDR(reinterpret_cast<const char*>(&a), 4, 2), nullptr);
    EXPECT_EQ(TCP_H_ERRNO(), 0);
}

TEST_F(Dns, CnameChain) {
    hostres::hostent* h = GETHOSTBYNAME("alias.test.example");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "multi.test.example");
    // Names passed on the way are listed in chain order, the one asked for first; the last name of
    // the chain becomes h_name.
    EXPECT_EQ(aliases(h), (std::vector<std::string>{"alias.test.example", "alias2.test.example"}));
    EXPECT_EQ(addrs(h).size(), 3u);
}

TEST_F(Dns, AaaaRecordsForEachFamily) {
    // RFC 3596: AAAA questions, 16-byte addresses; the A side of the same
    // names is asked apart.
    const struct {
        const char* name;
        int family;
        std::vector<std::string> want;   // sorted; empty: fails
        int32_t h_errno_value;
        const char* official;
        std::vector<std::string> aliases;
    } cases[] = {
        {"v6only.test.example", AF_INET6, {"2001:db8::6"}, 0, "v6only.test.example", {}},
        {"v6only.test.example", AF_INET, {}, hostres::NO_DATA, nullptr, {}},
        {"dual.test.example", AF_INET6, {"2001:db8::4", "2001:db8::44"}, 0, "dual.test.example", {}},
        {"dual.test.example", AF_INET, {"10.4.0.1"}, 0, "dual.test.example", {}},
        {"cname6.test.example", AF_INET6, {"2001:db8::6"}, 0, "v6only.test.example", {"cname6.test.example"}},
        {"single.test.example", AF_INET6, {}, hostres::NO_DATA, nullptr, {}},
        {"missing.test.example", AF_INET6, {}, hostres::HOST_NOT_FOUND, nullptr, {}},
        {"dual", AF_INET6, {"2001:db8::4", "2001:db8::44"}, 0, "dual.test.example", {}},  // search list
        {"2001:db8::99", AF_INET6, {"2001:db8::99"}, 0, "2001:db8::99", {}},  // numeric: never asked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.family == AF_INET ? " A" : " AAAA"));
        hostres::hostent* h = GETHOSTBYNAME2(c.name, c.family);
        if (c.want.empty()) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(TCP_H_ERRNO(), c.h_errno_value);
            continue;
        }
        ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO();
        EXPECT_EQ(h->h_addrtype, c.family);
        EXPECT_EQ(h->h_length, c.family == AF_INET ? 4 : 16);
        auto got = c.family == AF_INET ? addrs(h) : addrs6(h);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
        EXPECT_STREQ(h->h_name, c.official);
        EXPECT_EQ(aliases(h), c.aliases);
    }
    EXPECT_EQ(GETHOSTBYNAME2("dual.test.example", 7), nullptr);
}

TEST_F(Dns, ReverseLookupOfAnIpv6Address) {
    unsigned char a[16];
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::6", a), 1);
    hostres::hostent* h = GETHOSTBYADDR(reinterpret_cast<const char*>(a), 16, AF_INET6);
    ASSERT_NE(h, nullptr) << "h_errno " << TCP_H_ERRNO();
    EXPECT_STREQ(h->h_name, "v6only.test.example");
    EXPECT_EQ(h->h_length, 16);
    EXPECT_EQ(addrs6(h), std::vector<std::string>{"2001:db8::6"});
    EXPECT_EQ(GETHOSTBYADDR(reinterpret_cast<const char*>(a), 4, AF_INET6), nullptr);
}

TEST_F(Dns, AddrinfoOfBothFamiliesFromDns) {
    hostres::addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    hostres::addrinfo* res = nullptr;
    ASSERT_EQ(GETADDRINFO("dual.test.example", "21", &hints, &res), 0);
    std::vector<std::string> got;
    for (hostres::addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
        char buf[INET6_ADDRSTRLEN];
        const void* a = ai->ai_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
        got.emplace_back(::inet_ntop(ai->ai_family, a, buf, sizeof buf));
        EXPECT_EQ(ai->ai_socktype, SOCK_STREAM);
        EXPECT_EQ(ai->ai_protocol, IPPROTO_TCP);
        EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_port), 21);
    }
    ASSERT_NE(res, nullptr);
    EXPECT_STREQ(res->ai_canonname, "dual.test.example");
    FREEADDRINFO(res);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"10.4.0.1", "2001:db8::4", "2001:db8::44"}));

    hints.ai_flags = 0;
    hints.ai_family = AF_INET6;
    ASSERT_EQ(GETADDRINFO("cname6.test.example", "21", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->ai_family, AF_INET6);
    EXPECT_EQ(res->ai_next, nullptr);
    EXPECT_EQ(res->ai_canonname, nullptr);
    FREEADDRINFO(res);
    hints.ai_family = AF_INET;
    EXPECT_EQ(GETADDRINFO("v6only.test.example", "21", &hints, &res), EAI_NONAME);  // the hosts file had the last word
    EXPECT_EQ(GETADDRINFO("missing.test.example", "21", &hints, &res), EAI_NONAME);
    EXPECT_EQ(res, nullptr);
}

TEST_F(Dns, ErrorCodes) {
    const struct {
        const char* name;
        int32_t h_errno_value;
    } cases[] = {
        {"missing.test.example", hostres::HOST_NOT_FOUND},
        {"nodata.test.example", hostres::NO_DATA},
        {"outside.zone.example", hostres::NO_RECOVERY},  // nsd refuses names it does not serve
        {"10.1.0.1.", hostres::NO_RECOVERY},             // a trailing dot makes it a name to ask
    };
    for (const auto& c : cases) {
        H_ERRNO = 0;
        EXPECT_EQ(GETHOSTBYNAME(c.name), nullptr) << c.name;
        EXPECT_EQ(TCP_H_ERRNO(), c.h_errno_value) << c.name;
        EXPECT_EQ(H_ERRNO, c.h_errno_value) << c.name;
    }
}

TEST_F(Dns, HostsFileAnswersWhatDnsDoesNot) {
    hostres::hostent* h = GETHOSTBYNAME("hostsonly.test.example");
    // Success is told by the pointer: the error code can be non-zero although an entry was found.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(addrs(h), std::vector<std::string>{"10.7.7.7"});
    EXPECT_EQ(TCP_H_ERRNO(), hostres::HOST_NOT_FOUND);  // as DNS left it
}

TEST_F(Dns, ReverseLookup) {
    // Already in network order. The name asked for has the parts reversed: 1.0.1.10.in-addr.arpa.
    const uint32_t a = ::inet_addr("10.1.0.1");
    hostres::hostent* h = GETHOSTBYADDR(reinterpret_cast<const char*>(&a), 4, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "single.test.example");
    EXPECT_EQ(addrs(h), std::vector<std::string>{"10.1.0.1"});
    EXPECT_EQ(h->h_length, 4);
    // The server knows this address, so these two fail because of the length and the type alone.
    EXPECT_EQ(GETHOSTBYADDR(reinterpret_cast<const char*>(&a), 16, 2), nullptr);
    EXPECT_EQ(GETHOSTBYADDR(reinterpret_cast<const char*>(&a), 4, 1), nullptr);

    hostres::hostent* r = nullptr;
    ASSERT_EQ(GETHOSTBYADDR_R(reinterpret_cast<const char*>(&a), 4, 2, &r), 0);
    // The same pointer as before: this variant uses the shared entry too, and h no longer holds a
    // result of its own.
    EXPECT_EQ(r, h);
    // No server and no hosts line knows it: -1, the socket error untouched.
    const uint32_t unknown = ::inet_addr("10.99.0.1");
    // An arbitrary value that would show if the call set the socket error.
    sockcore::sock_set_error(12345);
    EXPECT_EQ(GETHOSTBYADDR_R(reinterpret_cast<const char*>(&unknown), 4, 2, &r), -1);
    EXPECT_EQ(sockcore::sock_error(), 12345);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::HOST_NOT_FOUND);
}

TEST_F(Dns, DebugTraceOnStandardOutput) {
    _RES.options |= hostres::RES_DEBUG;
    ::testing::internal::CaptureStdout();
    // A single label is tried once per search domain, which gives two groups of three lines; rcode
    // 3 means that the name does not exist.
    EXPECT_EQ(GETHOSTBYNAME("nothere"), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Compared as exact text, so a change to the wording or spacing of the trace breaks this test.
    EXPECT_EQ(out,
              "res_querydomain(nothere, sub.test.example, 1, 1)\n"
              "res_query(nothere.sub.test.example, 1, 1)\n"
              "rcode = 3, ancount=0\n"
              "res_querydomain(nothere, test.example, 1, 1)\n"
              "res_query(nothere.test.example, 1, 1)\n"
              "rcode = 3, ancount=0\n");
}

TEST_F(Dns, SearchList) {
    hostres::hostent* h = GETHOSTBYNAME("web");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "web.sub.test.example");
    h = GETHOSTBYNAME("single");  // single.sub.test.example does not exist
    ASSERT_NE(h, nullptr);
    // The second domain supplied the answer, and h_name shows the full name that matched.
    EXPECT_STREQ(h->h_name, "single.test.example");

    _RES.options &= ~hostres::RES_DNSRCH;  // the first domain only
    // sub.test.example has no such name, and test.example is no longer tried.
    EXPECT_EQ(GETHOSTBYNAME("single"), nullptr);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::HOST_NOT_FOUND);
    _RES.options &= ~hostres::RES_DEFNAMES;  // single labels are not asked at all
    // This name resolved at the start of the test, so it is the cleared option that stops it.
    EXPECT_EQ(GETHOSTBYNAME("web"), nullptr);
}

TEST_F(Dns, HostAliasesFile) {
    etc->dir.write("aliases", "# comment\nmail single.test.example extra words\n");
    ::setenv("HOSTALIASES", etc->dir.file("aliases").c_str(), 1);
    // The alias matches regardless of case, and just the first word after it is taken as the
    // target.
    hostres::hostent* h = GETHOSTBYNAME("MAIL");
    ::unsetenv("HOSTALIASES");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "single.test.example");
}

TEST_F(Dns, StreamOnRequestAndLongQueries) {
    // The first option asks for streams, the second keeps the connection for the next query.
    _RES.options |= hostres::RES_USEVC | hostres::RES_STAYOPEN;
    ASSERT_NE(GETHOSTBYNAME("single.test.example"), nullptr);
    ASSERT_NE(GETHOSTBYNAME("multi.test.example"), nullptr);  // on the kept connection

    // A query of more than 254 bytes goes over the stream as well.
    std::string name;
    // Three labels of 60, one of 50 and the domain encode to 248 bytes, within the limit of 255
    // for a name; with 12 of header and 4 of type and class the query has 264.
    for (int i = 0; i < 3; ++i) name += std::string(60, 'a' + i) + ".";
    name += std::string(50, 'z') + ".test.example";
    uint8_t query[1024], answer[1024];
    const int32_t n = RES_MKQUERY(0, name.c_str(), 1, 1, nullptr, 0, nullptr, query, sizeof query);
    ASSERT_GT(n, 256);
    const int32_t r = RES_SEND(query, n, answer, sizeof answer);
    // More than the bare 12-byte header.
    ASSERT_GT(r, 12);
    EXPECT_EQ(answer[3] & 0x0F, 3);  // NXDOMAIN from the server
    EXPECT_EQ(_GETSHORT(answer), _GETSHORT(query));
}

// Counts the sockets the resolver opens, through the system call table.
int sockets_opened = 0;
// Calls the real table directly; going through sys_ops would call this function again without end.
int counting_socket(int domain, int type, int protocol) {
    ++sockets_opened;
    return ntk::sys_ops_real.socket(domain, type, protocol);
}

// Sends one byte at a time: the stream query must be sent whole anyway.
ssize_t one_byte_send(int fd, const void* buf, size_t len, int flags) {
    // Returns 1 for a longer buffer, so the caller has to loop over the rest.
    return ntk::sys_ops_real.send(fd, buf, len > 0 ? 1 : 0, flags);
}

TEST_F(Dns, StayOpenKeepsTheSocketOfServerZero) {
    ntk::sys_ops.socket = counting_socket;
    sockets_opened = 0;
    ASSERT_NE(GETHOSTBYNAME("single.test.example"), nullptr);
    ASSERT_NE(GETHOSTBYNAME("multi.test.example"), nullptr);
    // Without the stay-open option each lookup opens a socket of its own.
    EXPECT_EQ(sockets_opened, 2);
    _RES.options |= hostres::RES_STAYOPEN;
    // Counting starts afresh for three lookups that should share one socket.
    sockets_opened = 0;
    ASSERT_NE(GETHOSTBYNAME("single.test.example"), nullptr);
    ASSERT_NE(GETHOSTBYNAME("multi.test.example"), nullptr);
    ASSERT_NE(GETHOSTBYNAME("web.sub.test.example"), nullptr);
    ntk::sys_ops = ntk::sys_ops_real;
    EXPECT_LE(sockets_opened, 1);  // one, or none when an earlier test kept one
}

// The identifiers of the datagrams sent, as they go on the wire.
std::vector<uint16_t> wire_ids;
// The identifier is the first two bytes, high byte first: 0x12 0x34 is recorded as 0x1234.
ssize_t recording_sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t tolen) {
    if (len >= 2) wire_ids.push_back(static_cast<uint16_t>(static_cast<const uint8_t*>(buf)[0] << 8 |
                                                           static_cast<const uint8_t*>(buf)[1]));
    return ntk::sys_ops_real.sendto(fd, buf, len, flags, to, tolen);
}

TEST_F(Dns, WireIdentifiersAreUnpredictableAndAnswersCarryTheCallers) {
    ntk::sys_ops.sendto = recording_sendto;
    wire_ids.clear();
    uint8_t q1[512], q2[512], a1[512], a2[512];
    // Two queries for the same name, so they differ in the identifier alone.
    const int32_t n1 = RES_MKQUERY(0, "single.test.example", 1, 1, nullptr, 0, nullptr, q1, sizeof q1);
    const int32_t n2 = RES_MKQUERY(0, "single.test.example", 1, 1, nullptr, 0, nullptr, q2, sizeof q2);
    const int32_t r1 = RES_SEND(q1, n1, a1, sizeof a1);
    const int32_t r2 = RES_SEND(q2, n2, a2, sizeof a2);
    ntk::sys_ops = ntk::sys_ops_real;
    ASSERT_GT(r1, 12);
    ASSERT_GT(r2, 12);
    // The cast lets the count wrap from 65535 to 0.
    EXPECT_EQ(_GETSHORT(q2), static_cast<uint16_t>(_GETSHORT(q1) + 1));  // _RES.id counts
    // Whatever identifier went on the wire, the answer carries the one from the caller's query.
    EXPECT_EQ(_GETSHORT(a1), _GETSHORT(q1));
    EXPECT_EQ(_GETSHORT(a2), _GETSHORT(q2));
    ASSERT_EQ(wire_ids.size(), 2u);
    // One identifier may match by chance, 1 in 65536; the test fails if both do, about 1 in 4
    // billion.
    EXPECT_FALSE(wire_ids[0] == _GETSHORT(q1) && wire_ids[1] == _GETSHORT(q2));
}

TEST_F(Dns, ShortSendsOnAStream) {
    _RES.options |= hostres::RES_USEVC;
    // A stream query starts with its length, so a sender that stopped after a short send would
    // leave the server waiting for the rest.
    ntk::sys_ops.send = one_byte_send;
    hostres::hostent* h = GETHOSTBYNAME("alias.test.example");
    ntk::sys_ops = ntk::sys_ops_real;
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "multi.test.example");
}

TEST_F(Dns, StreamAnswerLongerThanTheBufferIsCutWithTc) {
    _RES.options |= hostres::RES_USEVC;
    uint8_t query[512], answer[300];
    const int32_t n = RES_MKQUERY(0, "big.test.example", 1, 1, nullptr, 0, nullptr, query, sizeof query);
    // The whole answer has at least 12 + 22 + 640 = 674 bytes, so it cannot fit in 300.
    const int32_t r = RES_SEND(query, n, answer, sizeof answer);
    EXPECT_EQ(r, 300);
    // This bit of the third header byte is TC, the mark of a truncated answer.
    EXPECT_TRUE(answer[2] & 0x02);
    EXPECT_EQ(_GETSHORT(answer + 6), 40);  // the header still tells the full count
    // The connection stays usable: the excess was drained.
    ASSERT_NE(GETHOSTBYNAME("single.test.example"), nullptr);
}

TEST_F(Dns, ReentrantVariants) {
    hostres::hostent* h = nullptr;
    ASSERT_EQ(GETHOSTBYNAME_R("single.test.example", &h), 0);
    EXPECT_STREQ(h->h_name, "single.test.example");
    EXPECT_EQ(GETHOSTBYNAME_R("missing.test.example", &h), -1);
    // Here the socket error takes the resolver's code, whereas GETHOSTBYADDR_R leaves it alone.
    EXPECT_EQ(sockcore::sock_error(), hostres::HOST_NOT_FOUND);
}

TEST_F(Dns, NoServerAnsweringTimesOut) {
    // The alternate address has no server; datagrams go unanswered.
    etc.reset();
    // The old scope was ended first, because assigning directly would build the new one while the
    // old still existed.
    etc = std::make_unique<EtcScope>("nameserver " + addr.alt + "\n");
    ASSERT_EQ(RES_INIT(), 0);
    // Set after RES_INIT, with one pass of one second to keep the wait short.
    _RES.retrans = 1;
    _RES.retry = 1;
    EXPECT_EQ(GETHOSTBYNAME("single.test.example"), nullptr);
    EXPECT_EQ(TCP_H_ERRNO(), hostres::TRY_AGAIN);
    // 10060 is a time-out, 10061 a refusal; which one comes depends on whether the system reports
    // the closed port.
    EXPECT_TRUE(sockcore::sock_error() == 10060 || sockcore::sock_error() == 10061) << sockcore::sock_error();
}

}  // namespace
