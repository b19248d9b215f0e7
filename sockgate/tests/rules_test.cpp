// The rules grammar and matcher, over fixture files and a fake name table.
#include "sockgate/ops.h"
#include "sockgate/rules.h"
#include "sockgate/tests/fresh_state.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace sockgate {
namespace {

// hosts: relayhost 192.0.2.7; networks: loopnet 127, labnet 192.168.1;
// services: telnet 23, ftp 21.
bool fake_host(const char* name, uint32_t* addr) {
    // An unknown name returns false and leaves the output untouched. A known one yields the
    // address in network byte order, as inet_addr gives it.
    if (std::strcmp(name, "relayhost") != 0) return false;
    *addr = inet_addr("192.0.2.7");
    return true;
}
bool fake_net(const char* name, uint32_t* net) {
    if (std::strcmp(name, "loopnet") == 0) *net = 127;
    else if (std::strcmp(name, "labnet") == 0) *net = 0xC0A801;
    else return false;
    return true;
}
uint32_t fake_dotted(const char* text) { return inet_addr(text); }
// Ports are never negative, so -1 can stand for an unknown service.
int fake_port(const char* name) {
    if (std::strcmp(name, "telnet") == 0) return 23;
    if (std::strcmp(name, "ftp") == 0) return 21;
    return -1;
}
// Filled by position: host, network, dotted text, port. The counting table further down must keep
// the same order.
const RuleLookup kFake = {fake_host, fake_net, fake_dotted, fake_port};

sockaddr_in dest(const char* addr, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(addr);
    return a;
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. relays is the expected server list, empty when nothing is relayed, and messages is
// the whole of stderr, not an extract.
struct FileCase {
    const char* name;
    const char* fixture;
    const char* addr;
    uint16_t port;
    Action action;
    const char* relays;
    const char* messages;
};

const FileCase kFileCases[] = {
    {"internal_net_direct", "direct_then_relay.cfg", "10.1.2.3", 80, Action::direct, "", ""},
    {"others_relayed_in_order", "direct_then_relay.cfg", "192.0.2.1", 80, Action::relay,
     "relay1,relay2", ""},
    {"service_name_port_matches", "port_service.cfg", "198.51.100.4", 23, Action::relay,
     "defrelay", ""},
    {"other_port_direct", "port_service.cfg", "198.51.100.4", 21, Action::direct, "", ""},
    {"deny_refuses", "deny.cfg", "192.0.2.5", 80, Action::deny, "", ""},
    {"deny_other_net_relayed", "deny.cfg", "198.51.100.1", 80, Action::relay, "r9", ""},
    {"host_name_word", "names.cfg", "192.0.2.7", 80, Action::direct, "", ""},
    {"network_name_word", "names.cfg", "192.168.1.9", 80, Action::relay, "r", ""},
    {"class_a_network_name", "names.cfg", "127.0.0.5", 80, Action::direct, "", ""},
    {"network_name_mask_boundary", "names.cfg", "192.168.2.9", 80, Action::deny, "", ""},
    {"loopback_never_reads_rules", "names.cfg", "127.0.0.1", 80, Action::direct, "", ""},
    {"over_long_line_tail_is_no_rule", "long_line.cfg", "192.0.2.1", 80, Action::relay, "r", ""},
    {"empty_sockd_at_uses_default", "default_relays.cfg", "192.0.2.1", 2000, Action::relay,
     "defrelay", ""},
    {"empty_at_equals_uses_default", "default_relays.cfg", "192.0.2.1", 99, Action::relay,
     "defrelay", ""},
    {"no_match_is_direct", "default_relays.cfg", "192.0.2.1", 500, Action::direct, "", ""},
    {"every_message_with_its_line", "errors.cfg", "192.0.2.1", 80, Action::relay, "r1",
     "Invalid entry at line 3\n"
     "Invalid sockd/direct/deny field at line 4\n"
     "Invalid comparison at line 5\n"
     "Invalid port number at line 6\n"
     "Invalid port number at line 7\n"
     "Invalid entry at line 8\n"
     "Invalid sockd/direct/deny field at line 9\n"
     "Invalid entry at line 10\n"},
};

// googletest finds this by argument type, so it must stay in the namespace of FileCase. Without it
// a failure would show the struct as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RulesFile : public ::testing::TestWithParam<FileCase> {
protected:
    // The case writes the default relay into the global state, so each parameter starts from a new
    // one.
    void SetUp() override { sgtest::fresh_socks_state(); }
};

TEST_P(RulesFile, DecidesAndReports) {
    const FileCase& c = GetParam();
    // Used for a sockd rule that names no relays, or an empty @= list; the rows expecting defrelay
    // depend on it.
    socks_state.socks_def_server = "defrelay";
    std::string path = std::string(NTKIT_FIXTURES) + "/rules/" + c.fixture;
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    sockaddr_in dst = dest(c.addr, c.port);
    ::testing::internal::CaptureStderr();
    Decision d = dst.sin_addr.s_addr == htonl(INADDR_LOOPBACK) ? check_cconf(dst, dst)
                                                              : decide_from(f, dst, kFake);
    std::string err = ::testing::internal::GetCapturedStderr();
    // The test opened the file and closes it, so decide_from must leave it open.
    std::fclose(f);
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.serverlist, c.relays);
    EXPECT_EQ(err, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RulesFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WordsCase {
    const char* line;
    int count;
    const char* last;
};

TEST(Mkargs, SplitsCommentsTabsAndKeepsTheRestInTheSixthWord) {
    // A # ends the line even inside a word, so 23#c gives 23. In the last row the sixth word takes
    // the whole rest, f g  h: the double space inside it stays, while the trailing blanks,
    // carriage return and newline go.
    const WordsCase cases[] = {
        {"", 0, ""},
        {"   # only a comment", 0, ""},
        {"direct\t10.0.0.0  255.0.0.0\n", 3, "255.0.0.0"},
        {"sockd @=a,b 0.0.0.0 0.0.0.0 eq 23#c", 6, "23"},
        {"a b c d e f g  h  \r\n", 6, "f g  h"},
    };
    for (const auto& c : cases) {
        Words w;
        int n = mkargs(c.line, w);
        EXPECT_EQ(n, c.count) << c.line;
        // With no words there is no last one, and n - 1 would index before the start.
        if (n > 0) {
            EXPECT_EQ(w[n - 1], c.last) << c.line;
        }
    }
}

// Lookups a rule makes: a rule by address and port number makes none (so
// the preload library loads no resolver for it); a name is looked up.
int g_lookups = 0;
// The count rises before the call, so a lookup that fails counts too. The relayhost row expects
// exactly 1, which holds only if the host table is asked before the network table.
bool counted_host(const char* name, uint32_t* addr) { return ++g_lookups, fake_host(name, addr); }
bool counted_net(const char* name, uint32_t* net) { return ++g_lookups, fake_net(name, net); }
int counted_port(const char* name) { return ++g_lookups, fake_port(name); }
// Converting dotted text is no lookup, so fake_dotted goes in uncounted.
const RuleLookup kCounted = {counted_host, counted_net, fake_dotted, counted_port};

TEST(ParseRule, NumbersNeedNoLookup) {
    const struct {
        const char* line;
        int lookups;
    } cases[] = {
        {"direct 127.0.0.2 255.255.255.255", 0},
        {"deny 0.0.0.0 0.0.0.0 eq 23", 0},
        {"sockd @=127.0.0.1 10.0.0.0 255.0.0.0 ge 1024", 0},
        {"direct 0 0 eq telnet", 1},
        {"direct relayhost 255.255.255.255", 1},
    };
    for (const auto& c : cases) {
        g_lookups = 0;
        Rule r;
        ASSERT_EQ(parse_rule(c.line, kCounted, r), RuleError::none) << c.line;
        EXPECT_EQ(g_lookups, c.lookups) << c.line;
    }
}

struct PortCase {
    const char* line;
    uint16_t port;
    bool matches;
};

TEST(RuleMatches, PortOperatorsCompareUnsigned) {
    // Each operator is tried on both sides of its limit: lt 1024 accepts 1023 and refuses 1024, le
    // 1024 accepts 1024 and refuses 1025. The rows with 40000 and 65535 use ports above 32767, the
    // largest signed 16-bit value.
    const PortCase cases[] = {
        {"direct 0 0 eq 23", 23, true},      {"direct 0 0 eq 23", 24, false},
        {"direct 0 0 neq 23", 23, false},    {"direct 0 0 neq 23", 80, true},
        {"direct 0 0 lt 1024", 1023, true},  {"direct 0 0 lt 1024", 1024, false},
        {"direct 0 0 gt 1024", 1025, true},  {"direct 0 0 gt 1024", 1024, false},
        {"direct 0 0 le 1024", 1024, true},  {"direct 0 0 le 1024", 1025, false},
        {"direct 0 0 ge 40000", 65535, true}, {"direct 0 0 ge 40000", 39999, false},
        {"direct 0 0 eq ftp", 21, true},     {"direct 0 0 eq 65535", 65535, true},
    };
    for (const auto& c : cases) {
        Rule r;
        ASSERT_EQ(parse_rule(c.line, kFake, r), RuleError::none) << c.line;
        // The address is arbitrary: the rules have address 0 and mask 0, which fit any
        // destination, so the port alone decides.
        EXPECT_EQ(rule_matches(r, inet_addr("203.0.113.1"), c.port), c.matches)
            << c.line << " port " << c.port;
    }
}

TEST(GetAddr, NamesNetworksAndDottedText) {
    struct {
        const char* word;
        bool ok;
        const char* addr;
    } cases[] = {
        {"relayhost", true, "192.0.2.7"},   {"loopnet", true, "127.0.0.0"},
        {"labnet", true, "192.168.1.0"},    {"255.255.255.255", true, "255.255.255.255"},
        {"0xffffffff", true, "255.255.255.255"}, {"10.1", true, "10.0.0.1"},
        {"nosuchhost", false, "0.0.0.0"},   {"1.2.3.4.5", false, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(GetAddr(c.word, kFake, &a), c.ok) << c.word;
        // After a failure the output is not compared; callers have to go by the return value.
        if (c.ok) {
            EXPECT_EQ(a, inet_addr(c.addr)) << c.word;
        }
    }
}

TEST(InDomain, MatchesOnlyAtALabelBoundaryIgnoringCase) {
    // The domain itself is not inside the domain: corp.com needs a label in front. A leading dot
    // in the domain makes no difference, and the match must reach the end of the name, so
    // host.corp.com.au is outside.
    struct {
        const char* name;
        const char* domain;
        bool inside;
    } cases[] = {
        {"host.corp.com", "corp.com", true},  {"HOST.Corp.COM", "corp.com", true},
        {"notcorp.com", "corp.com", false},   {"corp.com", "corp.com", false},
        {"a.b.corp.com", ".corp.com", true},  {"host.corp.com.au", "corp.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(in_domain(c.name, c.domain), c.inside) << c.name;
}

}  // namespace
}  // namespace sockgate
