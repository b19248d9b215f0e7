// GETHOSTBYNAME2 and GETADDRINFO over a hosts file with IPv6 lines, with
// no DNS configured (no resolv file: every query fails at once).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"

namespace {

const char kHosts[] =
    "127.0.0.1 localhost\n"
    "::1 localhost ip6-localhost ip6-loopback\n"
    "fe80::1%lo linklocal\n"
    "fe80::2%1 linklocal-index\n"
    "fe80::3%nosuchif0 linklocal-unknown\n"
    "fe80::4% linklocal-empty-zone\n"
    "2001:db8::5\tdual dual-alias\n"
    "192.0.2.5 dual\n"
    "2001:db8::6 dual\n"
    "2001:db8:::7 malformed\n"
    "1:2:3:4:5:6:7:8:9 malformed\n"
    "::ffff:192.0.2.9 mapped\n"
    "2001:db8::a\n"  // no name: only an address and no blank
    "2001:db8::b  \n";  // an empty name

// Every address of a list, as text with the zone index when there is one.
std::string text_of(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN];
    if (sa->sa_family == AF_INET)
        return ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(sa);
    std::string t = ::inet_ntop(AF_INET6, &s6->sin6_addr, buf, sizeof buf);
    if (s6->sin6_scope_id != 0) t += "%" + std::to_string(s6->sin6_scope_id);
    return t;
}

std::vector<std::string> list_of(const hostres::addrinfo* ai) {
    std::vector<std::string> v;
    for (; ai != nullptr; ai = ai->ai_next) {
        std::string t = text_of(ai->ai_addr);
        t += ai->ai_socktype == SOCK_STREAM ? "/tcp" : ai->ai_socktype == SOCK_DGRAM ? "/udp" : "/raw";
        const uint16_t port = ntohs(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_port);
        if (port != 0) t += ":" + std::to_string(port);
        v.push_back(t);
    }
    return v;
}

class HostsV6 : public ::testing::Test {
protected:
    hostres_test::EtcScope etc;
    void SetUp() override {
        etc.dir.write("hosts", kHosts);
        etc.dir.write("services", "ftp 21/tcp\nntp 123/udp\nboth 999/tcp\nboth 999/udp\n");
    }
};

TEST_F(HostsV6, LinesOfEachFamily) {
    const std::string lo = std::to_string(::if_nametoindex("lo"));
    const struct {
        const char* name;
        int family;
        const char* address;  // null: no entry
        const char* official;
    } cases[] = {
        {"localhost", AF_INET, "127.0.0.1", "localhost"},
        {"localhost", AF_INET6, "::1", "localhost"},
        {"IP6-LOOPBACK", AF_INET6, "::1", "localhost"},
        {"ip6-localhost", AF_INET, nullptr, nullptr},
        {"linklocal", AF_INET6, "fe80::1", "linklocal"},
        {"linklocal-index", AF_INET6, "fe80::2", "linklocal-index"},
        {"linklocal-unknown", AF_INET6, nullptr, nullptr},   // no such interface
        {"linklocal-empty-zone", AF_INET6, nullptr, nullptr},
        {"dual", AF_INET6, "2001:db8::5", "dual"},           // the first line of the family
        {"dual", AF_INET, "192.0.2.5", "dual"},
        {"dual-alias", AF_INET6, "2001:db8::5", "dual"},
        {"malformed", AF_INET6, nullptr, nullptr},
        {"mapped", AF_INET6, "::ffff:192.0.2.9", "mapped"},
        {"mapped", AF_INET, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.family == AF_INET ? " v4" : " v6"));
        hostres::hostent* h = GETHOSTBYNAME2(c.name, c.family);
        if (c.address == nullptr) {
            EXPECT_EQ(h, nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h->h_name, c.official);
        EXPECT_EQ(h->h_addrtype, c.family);
        EXPECT_EQ(h->h_length, c.family == AF_INET ? 4 : 16);
        char buf[INET6_ADDRSTRLEN];
        EXPECT_STREQ(::inet_ntop(c.family, h->h_addr_list[0], buf, sizeof buf), c.address);
        EXPECT_EQ(h->h_addr_list[1], nullptr);
    }
    // The IPv4 calls see only IPv4 lines.
    EXPECT_STREQ(GETHOSTBYNAME("dual")->h_name, "dual");
    EXPECT_EQ(GETHOSTBYNAME("linklocal"), nullptr);
    int n = 0;
    SETHOSTENT(0);
    while (hostres::hostent* h = GETHOSTENT()) {
        EXPECT_EQ(h->h_length, 4);
        ++n;
    }
    ENDHOSTENT();
    EXPECT_EQ(n, 2);
    // By address, in the family's length.
    unsigned char a[16];
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::6", a), 1);
    hostres::hostent* h = _GETHTBYADDR(reinterpret_cast<const char*>(a), 16, AF_INET6);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "dual");
    EXPECT_EQ(_GETHTBYADDR(reinterpret_cast<const char*>(a), 4, AF_INET6), nullptr);
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::b", a), 1);
    h = _GETHTBYADDR(reinterpret_cast<const char*>(a), 16, AF_INET6);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "");
    ASSERT_EQ(::inet_pton(AF_INET6, "2001:db8::a", a), 1);
    EXPECT_EQ(_GETHTBYADDR(reinterpret_cast<const char*>(a), 16, AF_INET6), nullptr);
}

TEST_F(HostsV6, AddrinfoListsEveryLineSocketTypeAndPort) {
    const std::string lo = std::to_string(::if_nametoindex("lo"));
    const std::string lo_node = "fe80::9%" + lo;
    struct Case {
        const char* node;
        const char* service;
        int family, socktype, protocol, flags;
        int32_t result;
        std::vector<std::string> want;  // in order, when the order is fixed
    };
    const Case cases[] = {
        // Numeric nodes are never looked up.
        {"192.0.2.1", "21", AF_UNSPEC, SOCK_STREAM, 0, 0, 0, {"192.0.2.1/tcp:21"}},
        {"127.1", nullptr, AF_INET, 0, 0, 0, 0, {"127.0.0.1/tcp", "127.0.0.1/udp", "127.0.0.1/raw"}},
        {"fe80::9%lo", "ftp", AF_UNSPEC, 0, 0, 0, 0, {"fe80::9%" + lo + "/tcp:21"}},
        {lo_node.c_str(), "both", AF_INET6, 0, 0, 0, 0, {"fe80::9%" + lo + "/tcp:999", "fe80::9%" + lo + "/udp:999"}},
        {"::1", nullptr, AF_INET, 0, 0, 0, EAI_ADDRFAMILY, {}},
        {"192.0.2.1", nullptr, AF_INET6, 0, 0, 0, EAI_ADDRFAMILY, {}},
        {"192.0.2.1", "21", AF_INET6, SOCK_STREAM, 0, AI_V4MAPPED, 0, {"::ffff:192.0.2.1/tcp:21"}},
        {"dual", nullptr, AF_UNSPEC, SOCK_STREAM, 0, AI_NUMERICHOST, EAI_NONAME, {}},
        {"fe80::1%nosuchif0", nullptr, AF_UNSPEC, 0, 0, 0, EAI_NONAME, {}},
        // Hosts lines: every line of the name, each family asked.
        {"dual", "ntp", AF_INET6, 0, 0, 0, 0, {"2001:db8::5/udp:123", "2001:db8::6/udp:123"}},
        {"dual", "ftp", AF_INET, 0, 0, 0, 0, {"192.0.2.5/tcp:21"}},
        {"linklocal", "21", AF_INET6, SOCK_DGRAM, 0, 0, 0, {"fe80::1%" + lo + "/udp:21"}},
        {"localhost", "80", AF_INET, 0, IPPROTO_TCP, 0, 0, {"127.0.0.1/tcp:80"}},
        // No node: loopback, or the wildcard for a listener.
        {nullptr, "21", AF_INET, SOCK_STREAM, 0, 0, 0, {"127.0.0.1/tcp:21"}},
        {nullptr, "21", AF_INET6, SOCK_STREAM, 0, AI_PASSIVE, 0, {"::/tcp:21"}},
        {nullptr, "21", AF_INET, SOCK_STREAM, 0, AI_PASSIVE, 0, {"0.0.0.0/tcp:21"}},
        // Refusals.
        {nullptr, nullptr, AF_UNSPEC, 0, 0, 0, EAI_NONAME, {}},
        {"dual", nullptr, AF_UNSPEC, 0, 0, 0x8000, EAI_BADFLAGS, {}},
        {nullptr, "21", AF_UNSPEC, 0, 0, AI_CANONNAME, EAI_BADFLAGS, {}},
        {"dual", nullptr, 7, 0, 0, 0, EAI_FAMILY, {}},
        {"dual", nullptr, AF_UNSPEC, 9, 0, 0, EAI_SOCKTYPE, {}},
        {"dual", nullptr, AF_UNSPEC, SOCK_STREAM, IPPROTO_UDP, 0, EAI_SOCKTYPE, {}},
        {"dual", "nosuch", AF_UNSPEC, 0, 0, 0, EAI_SERVICE, {}},
        {"dual", "ntp", AF_UNSPEC, SOCK_STREAM, 0, 0, EAI_SERVICE, {}},
        {"dual", "ftp", AF_UNSPEC, 0, 0, AI_NUMERICSERV, EAI_NONAME, {}},
        {"dual", "65536", AF_UNSPEC, 0, 0, 0, EAI_SERVICE, {}},
        {"nosuchhost", nullptr, AF_UNSPEC, 0, 0, 0, EAI_NONAME, {}},
        {"ip6-localhost", nullptr, AF_INET, 0, 0, 0, EAI_NONAME, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node ? c.node : "(null)") + " " + (c.service ? c.service : "(null)"));
        hostres::addrinfo hints{};
        hints.ai_family = c.family;
        hints.ai_socktype = c.socktype;
        hints.ai_protocol = c.protocol;
        hints.ai_flags = c.flags;
        hostres::addrinfo* res = reinterpret_cast<hostres::addrinfo*>(&hints);  // must be cleared
        const int32_t r = GETADDRINFO(c.node, c.service, &hints, &res);
        EXPECT_EQ(r, c.result) << GAI_STRERROR(r);
        if (c.result != 0) {
            EXPECT_EQ(res, nullptr);
            continue;
        }
        EXPECT_EQ(list_of(res), c.want);
        for (hostres::addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
            EXPECT_EQ(ai->ai_addrlen, ai->ai_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
            EXPECT_EQ(ai->ai_addr->sa_family, ai->ai_family);
            EXPECT_EQ(ai->ai_canonname, nullptr);
        }
        FREEADDRINFO(res);
    }
}

TEST_F(HostsV6, CanonicalNameOnTheFirstEntry) {
    hostres::addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    hostres::addrinfo* res = nullptr;
    ASSERT_EQ(GETADDRINFO("dual-alias", nullptr, &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_STREQ(res->ai_canonname, "dual");
    for (hostres::addrinfo* ai = res->ai_next; ai != nullptr; ai = ai->ai_next) EXPECT_EQ(ai->ai_canonname, nullptr);
    FREEADDRINFO(res);
    ASSERT_EQ(GETADDRINFO("192.0.2.1", nullptr, &hints, &res), 0);
    EXPECT_STREQ(res->ai_canonname, "192.0.2.1");
    FREEADDRINFO(res);
    FREEADDRINFO(nullptr);
    EXPECT_STREQ(GAI_STRERROR(EAI_NONAME), "Name or service not known");
}

TEST_F(HostsV6, TheThreadsHostEntryIsLeftAlone) {
    hostres::hostent* h = GETHOSTBYNAME("localhost");
    ASSERT_NE(h, nullptr);
    hostres::addrinfo* res = nullptr;
    ASSERT_EQ(GETADDRINFO("192.0.2.1", nullptr, nullptr, &res), 0);
    FREEADDRINFO(res);
    EXPECT_STREQ(h->h_name, "localhost");
    char buf[INET_ADDRSTRLEN];
    EXPECT_STREQ(::inet_ntop(AF_INET, h->h_addr_list[0], buf, sizeof buf), "127.0.0.1");
}

}  // namespace
