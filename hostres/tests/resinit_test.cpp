// The resolv file, LOCALDOMAIN and the search list.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "hostres/tests/fixture.h"

namespace {

// Feeds resolver configuration texts to RES_INIT through an EtcScope and reads the outcome back
// from _RES: server list, default domain, search list and options. The scope has to exist before
// RES_INIT runs, because the call takes its input from there. _RES is shared by the cases, so each
// one depends on its own RES_INIT call to replace what the previous one left. LOCALDOMAIN belongs
// to the process environment, so tests that set it also unset it.
std::vector<std::string> search_list() {
    std::vector<std::string> v;
    for (char** p = _RES.dnsrch; *p != nullptr; ++p) v.emplace_back(*p);
    return v;
}

// Takes a slot number in nsaddr_list and gives its address as dotted text. An unset default server
// reads as 0.0.0.0.
std::string server(int i) {
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, &_RES.nsaddr_list[i].sin_addr, buf, sizeof buf);
}

// One configuration text and the state expected after it. The nscount and servers fields are
// separate checks: the first is the reported count, the second the contents of the leading slots.
struct ResolvCase {
    const char* label;
    const char* text;
    int nscount;
    std::vector<std::string> servers;
    const char* defdname;
    std::vector<std::string> search;
};

TEST(ResInit, Table) {
    // A domain line yields the name and its parents that still contain a dot: a.b.c gives a.b.c
    // and b.c, but not c. A single label such as local stands alone. A search line is taken as
    // written, up to three words, and servers also stop at three. Whichever of domain and search
    // comes last replaces the other.
    const ResolvCase cases[] = {
        {"domain and two servers", "domain a.b.c\nnameserver 10.0.0.1\nnameserver 10.0.0.2\n", 2,
         {"10.0.0.1", "10.0.0.2"}, "a.b.c", {"a.b.c", "b.c"}},
        {"search with three servers, any order",
         "nameserver 10.0.0.1\nsearch x.y p.q.r\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n", 3,
         {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "x.y", {"x.y", "p.q.r"}},
        {"five search words", "search a b c d e\n", 1, {"0.0.0.0"}, "a", {"a", "b", "c"}},
        {"four servers", "nameserver 1.1.1.1\nnameserver 2.2.2.2\nnameserver 3.3.3.3\nnameserver 4.4.4.4\n", 3,
         {"1.1.1.1", "2.2.2.2", "3.3.3.3"}, "", {}},
        // A value that does not parse is skipped, not taken as 0.0.0.0 (this
        // host); with no server left, the default is the local one.
        {"bad address", "nameserver not-an-address\n", 1, {"0.0.0.0"}, "", {}},
        {"bad address skipped", "nameserver 10.0.0.4\nnameserver bogus\nnameserver 10.0.0.6\n", 2,
         {"10.0.0.4", "10.0.0.6"}, "", {}},
        {"parts above 255 are skipped", "nameserver 300.0.0.1\nnameserver 256.1.2.3\nnameserver 10.0.0.5\n", 1,
         {"10.0.0.5"}, "", {}},
        {"skipped lines leave room for a third",
         "nameserver 1.1.1.1\nnameserver 300.0.0.1\nnameserver 2.2.2.2\nnameserver 3.3.3.3\n", 3,
         {"1.1.1.1", "2.2.2.2", "3.3.3.3"}, "", {}},
        {"long domain", "domain one.two.three.four\n", 1, {"0.0.0.0"}, "one.two.three.four",
         {"one.two.three.four", "two.three.four", "three.four"}},
        {"domain without dots", "domain local\n", 1, {"0.0.0.0"}, "local", {"local"}},
        {"keyword as prefix", "domainfoo.bar\n", 1, {"0.0.0.0"}, "foo.bar", {"foo.bar"}},
        {"CRLF and trailing blanks", "domain a.b  \r\nnameserver 10.0.0.9 \r\nnameserver 10.0.0.8\r\n", 2,
         {"10.0.0.9", "10.0.0.8"}, "a.b", {"a.b"}},
        {"IPv6 server skipped", "nameserver ::1\nnameserver 10.0.0.7\nnameserver fe80::1%eth0\n", 1,
         {"10.0.0.7"}, "", {}},
        {"search dot skipped", "search . example.org\n", 1, {"0.0.0.0"}, "example.org", {"example.org"}},
        {"only search dot", "search .\n", 1, {"0.0.0.0"}, "", {}},
        {"domain after search", "search x.y p.q\ndomain d.e.f\n", 1, {"0.0.0.0"}, "d.e.f", {"d.e.f", "e.f"}},
        {"search after domain", "domain d.e.f\nsearch x.y p.q\n", 1, {"0.0.0.0"}, "x.y", {"x.y", "p.q"}},
        {"empty values", "domain\nsearch  \nnameserver\t\n# nameserver 9.9.9.9\n", 1, {"0.0.0.0"}, "", {}},
    };
    for (const ResolvCase& c : cases) {
        hostres_test::EtcScope etc(c.text);
        // Stops the whole table on failure, since the checks below would then read state left by
        // an earlier case.
        ASSERT_EQ(RES_INIT(), 0) << c.label;
        EXPECT_TRUE(_RES.options & hostres::RES_INIT) << c.label;
        EXPECT_EQ(_RES.nscount, c.nscount) << c.label;
        for (size_t i = 0; i < c.servers.size(); ++i) {
            EXPECT_EQ(server(static_cast<int>(i)), c.servers[i]) << c.label;
            // The port is kept in network order, ready for use in a socket address.
            EXPECT_EQ(_RES.nsaddr_list[i].sin_port, htons(53)) << c.label;
            EXPECT_EQ(_RES.nsaddr_list[i].sin_family, AF_INET) << c.label;
        }
        EXPECT_STREQ(_RES.defdname, c.defdname) << c.label;
        // Whole-list equality also catches entries left behind by a previous case with a longer
        // list.
        EXPECT_EQ(search_list(), c.search) << c.label;
    }
}

TEST(ResInit, MissingFileFailsAndLeavesInitClear) {
    hostres_test::EtcScope etc;
    ::setenv("LOCALDOMAIN", "x.y", 1);
    // An earlier successful call in this process may have set the bit, which would make the check
    // below meaningless.
    _RES.options &= ~hostres::RES_INIT;
    EXPECT_EQ(RES_INIT(), -1);
    EXPECT_FALSE(_RES.options & hostres::RES_INIT);
    // LOCALDOMAIN is set, yet it must not be applied when the file cannot be read.
    EXPECT_STREQ(_RES.defdname, "");
    ::unsetenv("LOCALDOMAIN");
}

TEST(ResInit, LocaldomainReplacesTheDomainAndRebuildsTheList) {
    // Both ways of filling the search list are tried, so that neither the parents of a domain line
    // nor the words of a search line survive the override.
    for (const char* file : {"domain file.example.com\n", "search a.b c.d\n"}) {
        hostres_test::EtcScope etc(file);
        ::setenv("LOCALDOMAIN", "local.test", 1);
        ASSERT_EQ(RES_INIT(), 0);
        EXPECT_STREQ(_RES.defdname, "local.test");
        // The parent of local.test is the single label test, which has no dot and so is not added.
        EXPECT_EQ(search_list(), std::vector<std::string>{"local.test"}) << file;
        ::unsetenv("LOCALDOMAIN");
    }
}

TEST(ResInit, KeepsOptionsOtherThanInit) {
    hostres_test::EtcScope etc("nameserver 10.0.0.1\n");
    // Set before RES_INIT, so the call has to add its own bit without rewriting the whole option
    // word.
    _RES.options |= hostres::RES_USEVC;
    ASSERT_EQ(RES_INIT(), 0);
    EXPECT_TRUE(_RES.options & hostres::RES_USEVC);
}

}  // namespace
