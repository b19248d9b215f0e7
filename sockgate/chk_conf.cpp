// check_cconf: the per-destination decision from $ETC/socks.cfg, read
// again for every decision so that edits apply to the next connection.
#include "platform/etc_path.h"
#include "sockgate/rules.h"
#include "sockgate/backend.h"
#include "sockgate/state.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace sockgate {

namespace {

// Decides how a destination is reached by reading the rules from the top and taking the first line
// that parses and matches. check_cconf settles local addresses and a file that cannot be opened,
// then hands the open file to decide_from. That function parses each line with lookup callbacks,
// which for real connections are the resolver wrappers below. Addresses stay in network order
// throughout, while ports are compared in host order.
bool lookup_host(const char* name, uint32_t* addr) {
    return first_address(sgapi::gethostbyname(name), addr);
}

bool lookup_net(const char* name, uint32_t* net) {
    auto* n = sgapi::getnetbyname(name);
    if (!n) return false;
    *net = static_cast<uint32_t>(n->n_net);
    return true;
}

uint32_t lookup_dotted(const char* text) { return sgapi::inet_addr(text); }

int lookup_port(const char* name) {
    auto* s = sgapi::getservbyname(name, "tcp");
    if (!s) return -1;
    // s_port is in network order; the conversion gives the host order that dport uses. The -1
    // above cannot be mistaken for a port, since those run from 0 to 65535.
    return ntohs(static_cast<uint16_t>(s->s_port));
}

// unique_ptr skips its deleter for a null pointer, so fclose is not reached when the open failed.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Reads one line into buf, at most kMaxLine characters of it; the rest of
// an over-long line is dropped so that it cannot pass for a rule of its own.
bool read_line(FILE* f, std::array<char, kMaxLine + 2>& buf, std::string_view& line) {
    // The two spare bytes hold the newline and the terminator, so a line of exactly kMaxLine
    // characters is read whole and needs no draining.
    if (!std::fgets(buf.data(), static_cast<int>(buf.size()), f)) return false;
    size_t n = std::strlen(buf.data());
    // A missing newline before end of file means the line did not fit. A last line without a
    // newline normally sets end of file and is kept as it is.
    if (n > 0 && buf[n - 1] != '\n' && !std::feof(f)) {
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    }
    line = std::string_view(buf.data(), n > kMaxLine ? kMaxLine : n);
    return true;
}

}  // namespace

const RuleLookup kResolverLookup = {
    .host_addr = lookup_host,
    .net_number = lookup_net,
    .inet_addr = lookup_dotted,
    .serv_port = lookup_port,
};

Decision decide_from(FILE* f, const sockaddr_in& dst, const RuleLookup& lk, const char* source) {
    const SocksState& st = socks_state;
    uint16_t dport = ntohs(dst.sin_port);
    std::array<char, kMaxLine + 2> buf{};
    std::string_view line;
    int lineno = 0;
    while (read_line(f, buf, line)) {
        ++lineno;
        Rule rule;
        RuleError e = parse_rule(line, lk, rule);
        if (e != RuleError::none) {
            if (const char* msg = rule_message(e)) {
                if (source) std::fprintf(stderr, "%s: ", source);
                std::fprintf(stderr, msg, lineno);
            }
            continue;
        }
        if (!rule_matches(rule, dst.sin_addr.s_addr, dport)) continue;
        Decision d;
        d.action = rule.action;
        d.line = lineno;
        d.why = Why::rule;
        if (rule.action == Action::relay)
            d.serverlist = rule.default_relays ? st.socks_def_server : rule.relays;
        return d;
    }
    Decision d;  // no rule matched: direct, or the default relay when asked
    if (st.relay_unmatched && st.has_def_server) {
        d.action = Action::relay;
        d.serverlist = st.socks_def_server;
    }
    return d;
}

namespace {

// The rules file's decision for dst, or the default without a file.
Decision decide(const sockaddr_in& dst) {
    const SocksState& st = socks_state;
    std::string path = st.conf_path.empty() ? ntk::etc_path("socks.cfg") : st.conf_path;
    std::unique_ptr<FILE, FileCloser> f(path.empty() ? nullptr : std::fopen(path.c_str(), "re"));
    if (!f) {
        Decision d;
        d.why = Why::no_file;
        if (st.has_def_server) {
            d.action = Action::relay;
            d.serverlist = st.socks_def_server;
        }
        return d;
    }
    Decision d = decide_from(f.get(), dst, kResolverLookup, path.c_str());
    d.source = path;
    return d;
}

}  // namespace

Decision check_cconf(const sockaddr_in& /*src*/, const sockaddr_in& dst) {
    uint32_t a = dst.sin_addr.s_addr;
    if (a == htonl(INADDR_LOOPBACK) || a == 0) {
        Decision d;
        d.why = Why::loopback;
        return d;
    }
    return decide(dst);
}

Decision check_cconf_no_ipv4(uint16_t port) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = port;
    return decide(any);
}

}  // namespace sockgate
