// The one-time set-up from the environment, and the decision without a
// rules file.
#include "sockgate/ops.h"
#include "sockgate/report.h"
#include "sockgate/state.h"
#include "sockgate/tests/fresh_state.h"
#include "sockgate/tests/sg_env.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

namespace sockgate {
namespace {

// Runs SOCKSinit against a temporary environment and compares the global socks_state, and the
// decisions check_cconf draws from it, with expected values. SetUp resets that state and sets the
// base environment; a case then changes variables or files and calls SOCKSinit itself, because
// whatever the set-up reads must be in place before that call. The last case walks a table, so it
// repeats the reset and the environment for each row and also checks the line report_decision
// prints.
class Init : public ::testing::Test {
protected:
    void SetUp() override {
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, 1080, nullptr);
    }
    sgtest::TempDir etc_;
};

TEST_F(Init, DomainsAndNameServersAreBoundedAndSkipOverlongOrInvalidEntries) {
    // Sixty-four characters are too long for an entry: the name is missing from the expected list,
    // and a.com and b.com on either side of it get neighbouring slots.
    std::string long_domain(64, 'd');
    // Colon, comma and space all separate entries. Without the long one ten names remain; a.com to
    // h are kept, and i and j are dropped.
    std::string domains = "a.com:" + long_domain + ",b.com c.com:d:e:f:g:h:i:j";
    setenv("SOCKS_DOMAIN", domains.c_str(), 1);
    setenv("SOCKS_NS", "10.0.0.1,not-an-address:10.0.0.2 10.0.0.3,10.0.0.4", 1);
    SOCKSinit();
    const SocksState& st = socks_state;
    ASSERT_EQ(st.internal_domains, kMaxDomains);
    // The loop below indexes this array up to kMaxDomains, so raising that limit means adding
    // names here and in SOCKS_DOMAIN.
    const char* expect[] = {"a.com", "b.com", "c.com", "d", "e", "f", "g", "h"};
    for (int i = 0; i < kMaxDomains; ++i) EXPECT_STREQ(st.int_domain[i].data(), expect[i]);
    ASSERT_EQ(st.external_ns, 3);
    EXPECT_EQ(st.ext_ns[0].s_addr, inet_addr("10.0.0.1"));
    EXPECT_EQ(st.ext_ns[1].s_addr, inet_addr("10.0.0.2"));
    EXPECT_EQ(st.ext_ns[2].s_addr, inet_addr("10.0.0.3"));
}

TEST_F(Init, UnsetHostnameUsesTheNodeNameAndKeepsTheSocksVariables) {
    unsetenv("HOSTNAME");
    unsetenv("USER");
    setenv("SOCKS_SERVER", "relay1,relay2", 1);
    setenv("SOCKS_DOMAIN", "corp.example", 1);
    ::testing::internal::CaptureStderr();
    SOCKSinit();
    std::string err = ::testing::internal::GetCapturedStderr();
    // The test asks uname itself, so the expected name is that of whatever machine runs it.
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const SocksState& st = socks_state;
    EXPECT_EQ(st.socks_src_name, u.nodename);
    // The node name is not in the fixture hosts file: no message for a
    // name the user never gave, and the rest of the set-up still happens.
    EXPECT_EQ(err, "");
    EXPECT_EQ(st.socks_def_server, "relay1,relay2");
    EXPECT_EQ(st.internal_domains, 1);
    // The fallback when USER is unset; with the base environment the other cases get tester.
    EXPECT_EQ(st.socks_src_user, "vemnauser");
    // The port is kept in network byte order, hence the ntohs.
    EXPECT_EQ(ntohs(st.socks_port), 1080);
}

TEST_F(Init, UnresolvableHostnameIsReportedAndTheSetUpGoesOn) {
    // Here the name was given explicitly, so the failed lookup must be reported, unlike the node
    // name in the case above.
    setenv("HOSTNAME", "no-such-host", 1);
    setenv("SOCKS_SERVER", "relay1", 1);
    ::testing::internal::CaptureStderr();
    SOCKSinit();
    std::string err = ::testing::internal::GetCapturedStderr();
    // The expected text takes its number from the error state the failed lookup left behind, so no
    // other lookup may come between SOCKSinit and this line.
    EXPECT_EQ(err, "gethostbyname(no-such-host): error #" + std::to_string(TCP_H_ERRNO()) + "\n");
    EXPECT_EQ(socks_state.socks_def_server, "relay1");
    EXPECT_EQ(socks_state.socks_src_user, "tester");
}

TEST_F(Init, RelayPortFromTheSocksServiceAndHostAddressFromHostname) {
    // Replaces the 1080 from SetUp while SOCKSinit has not run yet; a port that ignored the
    // service entry would not be 4321.
    sgtest::set_socks_env(etc_, 4321, nullptr);
    SOCKSinit();
    EXPECT_EQ(ntohs(socks_state.socks_port), 4321);
    EXPECT_EQ(socks_state.me.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(socks_state.socks_src_user, "tester");
}

TEST_F(Init, WithoutRulesFileSocksServerDecides) {
    sockaddr_in dst = sgtest::inet("192.0.2.1", 80);
    SOCKSinit();
    EXPECT_EQ(check_cconf(dst, dst).action, Action::direct);   // no file, no SOCKS_SERVER
    // SOCKSinit does its work only once, so the relay list goes into the state by hand. The flag
    // and the string are set together.
    socks_state.has_def_server = true;
    socks_state.socks_def_server = "r1,r2";
    Decision d = check_cconf(dst, dst);
    EXPECT_EQ(d.action, Action::relay);
    EXPECT_EQ(d.serverlist, "r1,r2");
    // Destinations 0.0.0.0 and 127.0.0.1 stay direct even then.
    for (const char* a : {"0.0.0.0", "127.0.0.1"}) {
        sockaddr_in local = sgtest::inet(a, 80);
        EXPECT_EQ(check_cconf(local, local).action, Action::direct) << a;
    }
}

// SOCKS_DEFAULT=relay (sockgate-run -s): a destination no rule matches goes
// through SOCKS_SERVER; a matching rule still decides. The -v line names
// the rule or the default that decided.
TEST_F(Init, SocksDefaultDecidesWhatNoRuleMatches) {
    // Worked out before the table because the expected lines contain the full path.
    const std::string cfg = etc_.file("socks.cfg");
    const struct {
        const char* name;
        const char* rules;     // socks.cfg; null: no file
        const char* fallback;  // SOCKS_DEFAULT, null: unset
        const char* server;    // SOCKS_SERVER, null: unset
        Action action;
        std::string line;  // the -v line for 192.0.2.1:80
    } cases[] = {
        {"installed file, no rule, no -s", "# no rules\n", nullptr, nullptr, Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by default: no rule of " + cfg + " matches\n"},
        {"SOCKS_SERVER alone keeps the file's default", "# no rules\n", nullptr, "r1", Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by default: no rule of " + cfg + " matches\n"},
        {"-s: no rule matches, relayed", "# no rules\n", "relay", "r1:1081", Action::relay,
         "sockgate: connect 192.0.2.1:80 relayed via 9.9.9.9:1081 by default (SOCKS_DEFAULT=relay): no rule of " +
             cfg + " matches\n"},
        {"-s: a direct rule still decides", "direct 192.0.2.0 255.255.255.0\n", "relay", "r1", Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by rule 1 of " + cfg + "\n"},
        {"-s: a rule for others, relayed", "direct 10.0.0.0 255.0.0.0\n", "relay", "r1", Action::relay,
         "sockgate: connect 192.0.2.1:80 relayed via 9.9.9.9:1081 by default (SOCKS_DEFAULT=relay): no rule of " +
             cfg + " matches\n"},
        {"relay default without a relay", "# no rules\n", "relay", nullptr, Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by default: no rule of " + cfg + " matches\n"},
        {"SOCKS_DEFAULT=direct", "# no rules\n", "direct", "r1", Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by default: no rule of " + cfg + " matches\n"},
        {"no rules file, SOCKS_SERVER", nullptr, nullptr, "r1", Action::relay,
         "sockgate: connect 192.0.2.1:80 relayed via 9.9.9.9:1081 by default (SOCKS_SERVER): no rules file\n"},
        {"no rules file, no relay", nullptr, nullptr, nullptr, Action::direct,
         "sockgate: connect 192.0.2.1:80 direct by default: no rules file\n"},
    };
    sockaddr_in dst = sgtest::inet("192.0.2.1", 80);
    sockaddr_in relay = sgtest::inet("9.9.9.9", 1081);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a reset for each row, SOCKSinit would keep the settings of the first one.
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, 1080, c.server);
        if (c.fallback) setenv("SOCKS_DEFAULT", c.fallback, 1);
        // The rows share one directory, so a row without rules has to delete the file an earlier
        // row wrote.
        if (c.rules) etc_.write("socks.cfg", c.rules);
        else std::remove(cfg.c_str());
        SOCKSinit();
        // Set after SOCKSinit, directly in the state, so that report_decision prints its line.
        socks_state.verbose = true;
        Decision d = check_cconf(dst, dst);
        EXPECT_EQ(d.action, c.action);
        // Only relayed rows are compared: c.server may be null in a direct row, and a std::string
        // must not be compared with a null pointer.
        if (c.action == Action::relay) {
            EXPECT_EQ(d.serverlist, c.server);
        }
        ::testing::internal::CaptureStderr();
        report_decision("connect", dst, d, d.action == Action::relay ? &relay : nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
    // The environment outlives the case, and when the whole program runs in one process a
    // left-over value would reach later cases.
    unsetenv("SOCKS_DEFAULT");
}

}  // namespace
}  // namespace sockgate
