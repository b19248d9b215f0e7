// One line of socks.cfg: word splitting, address and port words, and the
// test of a destination against a parsed rule. Pure: name lookups go
// through a table the caller supplies.
#pragma once

#include "sockgate/state.h"

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

namespace sockgate {

inline constexpr int kMaxWords = 6;
inline constexpr size_t kMaxLine = 1023;   // characters of a rules line that count

// Name services the rule words are resolved through.
struct RuleLookup {
    bool (*host_addr)(const char* name, uint32_t* addr);   // first address, network order
    bool (*net_number)(const char* name, uint32_t* net);   // right-aligned, host order
    uint32_t (*inet_addr)(const char* text);               // dotted text, network order
    int (*serv_port)(const char* name);                    // tcp service port, host order, or -1
};

enum class PortOp { none, eq, neq, lt, gt, le, ge };

struct Rule {
    Action action = Action::direct;
    bool default_relays = true;   // relay list is SOCKS_SERVER
    std::string relays;           // otherwise this list
    uint32_t addr = 0;            // network order
    uint32_t mask = 0;            // network order
    PortOp op = PortOp::none;
    uint16_t port = 0;            // host order
};

enum class RuleError { none, empty, entry, action, comparison, port };

// The message for a faulty line (printf format with the line number), or
// null for a line that is skipped silently.
const char* rule_message(RuleError e);

using Words = std::array<std::string_view, kMaxWords>;

// Splits a line into at most kMaxWords words at blanks and tabs after
// removing any comment; the last word keeps the rest of the line.
int mkargs(std::string_view line, Words& words);

// Address word to a 32-bit address, network order. False when the word is
// neither a known host, a known network nor dotted text.
bool GetAddr(std::string_view word, const RuleLookup& lk, uint32_t* addr);

// Port word to a number: a tcp service name, else leading decimal digits,
// else -1. Values above 65535 are returned as they are, capped at 65536.
long GetPort(std::string_view word, const RuleLookup& lk);

RuleError parse_rule(std::string_view line, const RuleLookup& lk, Rule& rule);

bool rule_matches(const Rule& rule, uint32_t dst_addr, uint16_t dport);

// Reads rules from f until one matches dst; faulty lines are reported on
// the error stream with their line number, after "source: " when source is
// given. No match: direct.
Decision decide_from(FILE* f, const sockaddr_in& dst, const RuleLookup& lk, const char* source = nullptr);

// The lookups through the resolver library.
extern const RuleLookup kResolverLookup;

}  // namespace sockgate
