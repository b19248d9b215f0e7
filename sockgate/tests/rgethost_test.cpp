// Rgethostbyname with two loopback name servers: internal names go to the
// resolver's own server, external ones to SOCKS_NS, and the resolver's
// server list is put back afterwards, also with concurrent callers.
#include "sockgate/ops.h"
#include "sockgate/state.h"
#include "sockgate/tests/sg_env.h"
#include "sockgate/tests/fresh_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include "testing/skip.h"

namespace sockgate {
namespace {

constexpr const char* kInternalAnswer = "10.1.1.1";
constexpr const char* kExternalAnswer = "10.2.2.2";

class NameServers : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) NTK_SKIP_MISSING("needs root for name servers on port 53");
        // Private loopback addresses, so parallel test processes do not meet.
        std::random_device rd;
        // Up to five tries, each with new addresses. If only one server came up, stop_servers ends
        // it before the next try, so both always belong to the same pair.
        for (int attempt = 0; attempt < 5 && (!int_pid_ || !ext_pid_); ++attempt) {
            stop_servers();
            // The remainder is 0 to 249, so each byte lies in 1 to 250 and is never 0 or 255. The
            // two servers share a and b but differ in the second byte, 83 or 84.
            int a = 1 + static_cast<int>(rd() % 250), b = 1 + static_cast<int>(rd() % 250);
            internal_ = "127.83." + std::to_string(a) + "." + std::to_string(b);
            external_ = "127.84." + std::to_string(a) + "." + std::to_string(b);
            auto i = sgtest::launch("socks_dns.py " + internal_ + " " + kInternalAnswer + " " +
                                    etc_.file("internal.log"));
            auto e = sgtest::launch("socks_dns.py " + external_ + " " + kExternalAnswer + " " +
                                    etc_.file("external.log"));
            // An empty result from launch counts as not started; the 0 makes the loop try again.
            int_pid_ = i.empty() ? 0 : i[0];
            ext_pid_ = e.empty() ? 0 : e[0];
        }
        ASSERT_TRUE(int_pid_ && ext_pid_) << "name servers did not start";
        sgtest::fresh_socks_state();
        sgtest::set_socks_env(etc_, 1080, nullptr);
        // Only the internal server is in the resolver's own file. The external one is known
        // through SOCKS_NS alone, so a query in its log must have come by that way.
        etc_.write("resolv", "nameserver " + internal_ + "\n");
        setenv("SOCKS_NS", external_.c_str(), 1);
        setenv("SOCKS_DOMAIN", "corp.example:lab.example", 1);
    }
    void stop_servers() {
        sgtest::stop(int_pid_);
        sgtest::stop(ext_pid_);
        // Cleared so that a later call, from the next try or from TearDown, does not stop the same
        // process ids again.
        int_pid_ = ext_pid_ = 0;
    }
    void TearDown() override { stop_servers(); }
    // A failed lookup or an empty address list gives "none", which equals neither server's answer.
    // The bytes are copied out because the list holds plain char pointers, with no promise of
    // in_addr alignment.
    static std::string first_addr(hostres::hostent* h) {
        if (!h || !h->h_addr_list || !h->h_addr_list[0]) return "none";
        in_addr a;
        std::memcpy(&a, h->h_addr_list[0], 4);
        return inet_ntoa(a);
    }
    sgtest::TempDir etc_;
    std::string internal_, external_;
    long int_pid_ = 0, ext_pid_ = 0;
};

TEST_F(NameServers, InternalNamesStayInternalExternalGoToSocksNs) {
    struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"host.corp.example", kInternalAnswer},
        {"Host.LAB.Example", kInternalAnswer},
        {"www.notcorp.example", kExternalAnswer},
        {"www.example.org", kExternalAnswer},
    };
    SOCKSinit();
    // Copied after SOCKSinit and before the first lookup, then compared after each name, so a list
    // that was not put back is reported with the name that caused it.
    const int count = _RES.nscount;
    const sockaddr_in server0 = _RES.nsaddr_list[0];
    for (const auto& c : cases) {
        EXPECT_EQ(first_addr(Rgethostbyname(c.name)), c.answer) << c.name;
        EXPECT_EQ(_RES.nscount, count) << c.name;
        EXPECT_EQ(_RES.nsaddr_list[0].sin_addr.s_addr, server0.sin_addr.s_addr) << c.name;
        EXPECT_EQ(_RES.nsaddr_list[0].sin_port, server0.sin_port) << c.name;
    }
    // A name without a dot is never sent to the external servers.
    EXPECT_NE(first_addr(Rgethostbyname("single")), kExternalAnswer);
    // The external server heard only the external names.
    std::string ext = etc_.read("external.log");
    EXPECT_NE(ext.find("www.example.org"), std::string::npos) << ext;
    EXPECT_NE(ext.find("www.notcorp.example"), std::string::npos) << ext;
    EXPECT_EQ(ext.find("host.corp.example"), std::string::npos) << ext;
    EXPECT_EQ(ext.find("single"), std::string::npos) << ext;
    EXPECT_EQ(ext.find("lab.example"), std::string::npos) << ext;
}

TEST_F(NameServers, ConcurrentExternalLookupsAreSerialisedAndRestored) {
    SOCKSinit();
    const int count = _RES.nscount;
    const sockaddr_in server0 = _RES.nsaddr_list[0];
    std::atomic<int> external{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Each thread and round has its own name, h0-0 to h5-9, so no two queries are the
                // same.
                std::string name = "h" + std::to_string(t) + "-" + std::to_string(i) + ".example.net";
                if (first_addr(Rgethostbyname(name.c_str())) == kExternalAnswer) ++external;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(external, 60);
    EXPECT_EQ(_RES.nscount, count);
    EXPECT_EQ(_RES.nsaddr_list[0].sin_addr.s_addr, server0.sin_addr.s_addr);
    EXPECT_EQ(etc_.read("internal.log").find("example.net"), std::string::npos);
}

TEST_F(NameServers, WithoutSocksNsEveryNameUsesTheNormalServers) {
    // Unset before SOCKSinit reads it. The external server keeps running, so its empty log shows
    // that it was not asked.
    unsetenv("SOCKS_NS");
    SOCKSinit();
    EXPECT_EQ(first_addr(Rgethostbyname("www.example.org")), kInternalAnswer);
    EXPECT_EQ(etc_.read("external.log"), "");
}

}  // namespace
}  // namespace sockgate
