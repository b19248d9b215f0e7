// Destination address selection (RFC 6724 section 6) on its own: the
// kernel's source choice is given by each row, not probed.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <string>
#include <vector>

#include "hostres/addrsort.h"

namespace {

// An address text: IPv6, or IPv4 as v4-mapped.
in6_addr addr(const std::string& text) {
    in6_addr a{};
    if (text.find(':') == std::string::npos) {
        a.s6_addr[10] = a.s6_addr[11] = 0xff;
        ::inet_pton(AF_INET, text.c_str(), a.s6_addr + 12);
    } else {
        ::inet_pton(AF_INET6, text.c_str(), &a);
    }
    return a;
}

struct Dest {
    const char* dst;
    const char* src;  // null: no route
    unsigned prefix;
};

std::vector<std::string> sorted(const std::vector<Dest>& in) {
    std::vector<hostres::SortEntry> e(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        e[i].dst.sin6_family = AF_INET6;
        e[i].dst.sin6_addr = addr(in[i].dst);
        e[i].has_src = in[i].src != nullptr;
        if (e[i].has_src) e[i].src.sin6_addr = addr(in[i].src);
        e[i].src_prefix = in[i].prefix;
        e[i].index = i;
    }
    hostres::sort_destinations(e.data(), e.size());
    std::vector<std::string> out;
    for (const auto& x : e) out.push_back(in[x.index].dst);
    return out;
}

TEST(DestinationOrder, Rfc6724Rules) {
    const struct {
        const char* rule;
        std::vector<Dest> in;
        std::vector<std::string> want;
    } cases[] = {
        {"6: global IPv6 before IPv4 when both are usable",
         {{"192.0.2.1", "192.0.2.50", 24}, {"2001:db8::1", "2001:db8::50", 64}},
         {"2001:db8::1", "192.0.2.1"}},
        {"1: IPv6 without a source (no global address) goes last",
         {{"2001:db8::1", nullptr, 0}, {"192.0.2.1", "192.0.2.50", 24}},
         {"192.0.2.1", "2001:db8::1"}},
        {"6: loopback ::1 before 127.0.0.1",
         {{"127.0.0.1", "127.0.0.1", 8}, {"::1", "::1", 128}},
         {"::1", "127.0.0.1"}},
        {"6: a unique-local address after IPv4",
         {{"fd00::1", "fd00::50", 64}, {"192.0.2.1", "192.0.2.50", 24}},
         {"192.0.2.1", "fd00::1"}},
        {"2: matching scope first",
         {{"2001:db8::1", "fe80::50", 64}, {"192.0.2.1", "192.0.2.50", 24}},
         {"192.0.2.1", "2001:db8::1"}},
        {"8: the smaller scope first",
         {{"2001:db8::1", "2001:db8::50", 64}, {"fe80::1", "fe80::50", 64}},
         {"fe80::1", "2001:db8::1"}},
        {"9: the longer prefix shared with the source, up to its own prefix",
         {{"2001:db9::9", "2001:db8:1::5", 64}, {"2001:db8:1::9", "2001:db8:1::5", 64}},
         {"2001:db8:1::9", "2001:db9::9"}},
        {"9: beyond the source's prefix the bits say nothing",
         {{"2001:db8:1::9", "2001:db8:1::5", 64}, {"2001:db8:1::4", "2001:db8:1::5", 64}},
         {"2001:db8:1::9", "2001:db8:1::4"}},
        {"10: IPv4 keeps the server's order (rule 9 is not applied)",
         {{"198.51.100.7", "192.0.2.50", 24}, {"192.0.2.9", "192.0.2.50", 24}},
         {"198.51.100.7", "192.0.2.9"}},
        {"1: all unusable keeps precedence order",
         {{"192.0.2.1", nullptr, 0}, {"2001:db8::1", nullptr, 0}},
         {"2001:db8::1", "192.0.2.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(sorted(c.in), c.want);
    }
}

TEST(DestinationOrder, PolicyTable) {
    const struct {
        const char* a;
        int precedence, label, scope;
    } cases[] = {
        {"::1", 50, 0, 2},          {"2001:db8::1", 40, 1, 14}, {"192.0.2.1", 35, 4, 14},
        {"127.0.0.1", 35, 4, 2},    {"169.254.1.1", 35, 4, 2},  {"2002::1", 30, 2, 14},
        {"2001::1", 5, 5, 14},      {"fc00::1", 3, 13, 14},     {"fec0::1", 1, 11, 5},
        {"3ffe::1", 1, 12, 14},     {"::2", 1, 3, 14},          {"fe80::1", 40, 1, 2},
        {"ff02::1", 40, 1, 2},      {"ff0e::1", 40, 1, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const in6_addr a = addr(c.a);
        EXPECT_EQ(hostres::policy_precedence(a), c.precedence);
        EXPECT_EQ(hostres::policy_label(a), c.label);
        EXPECT_EQ(hostres::address_scope(a), c.scope);
    }
}

}  // namespace
