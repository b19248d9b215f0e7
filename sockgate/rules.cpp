#include "sockgate/rules.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace sockgate {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies a word into a NUL-terminated buffer for the C-style lookups;
// over-long words cannot name anything and come back empty.
struct CWord {
    // Zero-filled and one byte longer than the longest word accepted, so the copied text is always
    // terminated.
    std::array<char, kMaxLine + 1> buf{};
    explicit CWord(std::string_view w) {
        if (w.size() <= kMaxLine) std::memcpy(buf.data(), w.data(), w.size());
    }
    const char* c_str() const { return buf.data(); }
};

// All-numeric dotted text (RFC 1123 2.1: a host name is never all digits),
// so it needs no resolver round trip.
bool numeric_dotted(std::string_view w, uint32_t* addr) {
    // Four groups of three digits and three dots make 15 characters.
    if (w.empty() || w.size() > 15) return false;
    for (char c : w)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
    CWord cw(w);
    in_addr a{};
    if (inet_aton(cw.c_str(), &a) == 0) return false;
    *addr = a.s_addr;
    return true;
}

// A network number from the networks file is right-aligned in host order
// (10 for 10.0.0.0, 0xC0A801 for 192.168.1.0); move it to the top bytes.
uint32_t net_to_addr(uint32_t net) {
    // Zero has no byte to shift to the top, so the loop below would never end.
    if (net == 0) return 0;
    while ((net & 0xFF000000u) == 0) net <<= 8;
    return htonl(net);
}

}  // namespace

const char* rule_message(RuleError e) {
    switch (e) {
    case RuleError::entry: return "Invalid entry at line %d\n";
    case RuleError::action: return "Invalid sockd/direct/deny field at line %d\n";
    case RuleError::comparison: return "Invalid comparison at line %d\n";
    case RuleError::port: return "Invalid port number at line %d\n";
    case RuleError::none:
    case RuleError::empty: break;
    }
    return nullptr;
}

// The words are views into line, so its text has to outlive them.
int mkargs(std::string_view line, Words& words) {
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    int n = 0;
    size_t i = 0;
    while (n < kMaxWords) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t end = i;
        if (n == kMaxWords - 1) {
            end = line.size();
            while (end > i && blank(line[end - 1])) --end;
        } else {
            while (end < line.size() && !blank(line[end])) ++end;
        }
        words[n++] = line.substr(i, end - i);
        i = end;
    }
    return n;
}

bool GetAddr(std::string_view word, const RuleLookup& lk, uint32_t* addr) {
    if (numeric_dotted(word, addr)) return true;
    CWord cw(word);
    if (lk.host_addr(cw.c_str(), addr)) return true;
    uint32_t net = 0;
    if (lk.net_number(cw.c_str(), &net)) {
        *addr = net_to_addr(net);
        return true;
    }
    *addr = lk.inet_addr(cw.c_str());
    if (*addr != INADDR_NONE) return true;
    in_addr a{};
    return inet_aton(cw.c_str(), &a) != 0;   // 255.255.255.255 in another spelling
}

long GetPort(std::string_view word, const RuleLookup& lk) {
    // A service name holds a letter (RFC 6335 5.1): a number is not looked
    // up, so a rule by port needs no resolver.
    const bool number = !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
    if (!number) {
        CWord cw(word);
        int p = lk.serv_port(cw.c_str());
        if (p >= 0) return p;
    }
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return -1;
    long v = 0;
    for (char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        v = v * 10 + (c - '0');
        if (v > 65535) return 65536;
    }
    return v;
}

// Fills rule step by step, so its contents count only when the result is none.
RuleError parse_rule(std::string_view line, const RuleLookup& lk, Rule& rule) {
    Words w;
    int n = mkargs(line, w);
    if (n == 0) return RuleError::empty;
    if (n < 3) return RuleError::entry;
    rule = Rule{};
    // Index of the address word: 1 normally, 2 when a separate "@=" list takes w[1].
    int next = 1;
    std::string_view act = w[0];
    if (act == "sockd") {
        rule.action = Action::relay;
        if (w[1].starts_with("@=")) {
            std::string_view list = w[1].substr(2);
            rule.default_relays = list.empty();
            rule.relays.assign(list);
            next = 2;
        }
    } else if (act.starts_with("sockd@")) {
        rule.action = Action::relay;
        std::string_view list = act.substr(6);
        rule.default_relays = list.empty();
        rule.relays.assign(list);
    } else if (act == "direct") {
        rule.action = Action::direct;
    } else if (act == "deny") {
        rule.action = Action::deny;
    } else {
        return RuleError::action;
    }
    if (n < next + 2) return RuleError::entry;
    if (!GetAddr(w[next], lk, &rule.addr) || !GetAddr(w[next + 1], lk, &rule.mask))
        return RuleError::entry;
    int rest = n - (next + 2);
    if (rest < 2) return RuleError::none;   // no port condition
    static constexpr std::pair<std::string_view, PortOp> kOps[] = {
        {"eq", PortOp::eq}, {"neq", PortOp::neq}, {"lt", PortOp::lt},
        {"gt", PortOp::gt}, {"le", PortOp::le},   {"ge", PortOp::ge},
    };
    std::string_view opw = w[next + 2];
    rule.op = PortOp::none;
    for (const auto& [name, op] : kOps)
        if (opw == name) rule.op = op;
    if (rule.op == PortOp::none) return RuleError::comparison;
    long port = GetPort(w[next + 3], lk);
    if (port < 0 || port > 65535) return RuleError::port;
    rule.port = static_cast<uint16_t>(port);
    return RuleError::none;
}

bool rule_matches(const Rule& rule, uint32_t dst_addr, uint16_t dport) {
    if ((rule.mask & dst_addr) != (rule.mask & rule.addr)) return false;
    switch (rule.op) {
    case PortOp::none: return true;
    case PortOp::eq: return dport == rule.port;
    case PortOp::neq: return dport != rule.port;
    case PortOp::lt: return dport < rule.port;
    case PortOp::gt: return dport > rule.port;
    case PortOp::le: return dport <= rule.port;
    case PortOp::ge: return dport >= rule.port;
    }
    return false;
}

}  // namespace sockgate
