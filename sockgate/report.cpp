#include "sockgate/report.h"

#include "sockgate/backend.h"

#include <arpa/inet.h>

#include <cstdio>

namespace sockgate {

namespace {

// "a.b.c.d:port" into out.
void endpoint(const sockaddr_in& a, char (&out)[24]) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    std::snprintf(out, sizeof out, "%s:%u", text, static_cast<unsigned>(ntohs(a.sin_port)));
}

// " by rule N of F" or the default that decided, into out.
void rule_text(const Decision& d, char* out, size_t size) {
    out[0] = '\0';
    switch (d.why) {
    case Why::rule: std::snprintf(out, size, " by rule %d of %s", d.line, d.source.c_str()); break;
    case Why::no_match:
        std::snprintf(out, size, " by default%s: no rule of %s matches",
                      d.action == Action::relay ? " (SOCKS_DEFAULT=relay)" : "", d.source.c_str());
        break;
    case Why::no_file:
        std::snprintf(out, size, " by default%s: no rules file", d.action == Action::relay ? " (SOCKS_SERVER)" : "");
        break;
    case Why::loopback: std::snprintf(out, size, " always: a loopback or unspecified address"); break;
    }
}

}  // namespace

void report_decision(const char* what, const sockaddr_in& dst, const Decision& d, const sockaddr_in* relay) {
    const SocksState& st = socks_state;
    const bool refused = d.action == Action::deny;
    if (!st.verbose && !(refused && st.report_deny)) return;
    char to[24];
    endpoint(dst, to);
    char rule[64 + 4096];
    rule_text(d, rule, sizeof rule);
    switch (d.action) {
    case Action::deny:
        std::fprintf(stderr, "sockgate: %s %s refused%s\n", what, to, rule);
        break;
    case Action::direct:
        std::fprintf(stderr, "sockgate: %s %s direct%s\n", what, to, rule);
        break;
    case Action::relay: {
        char via[24] = "?";
        if (relay) endpoint(*relay, via);
        std::fprintf(stderr, "sockgate: %s %s relayed via %s%s\n", what, to, via, rule);
        break;
    }
    }
}

void report_ipv6_refused(const char* what, const sockaddr_in6& dst, const Decision& d) {
    char text[INET6_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET6, &dst.sin6_addr, text, sizeof text);
    char rule[64 + 4096];
    rule_text(d, rule, sizeof rule);
    if (d.action == Action::deny)
        std::fprintf(stderr, "sockgate: %s [%s]:%u refused%s\n", what, text, static_cast<unsigned>(ntohs(dst.sin6_port)), rule);
    else
        std::fprintf(stderr, "sockgate: %s [%s]:%u refused: a SOCKS v4 relay carries IPv4 only (relayed%s)\n", what,
                     text, static_cast<unsigned>(ntohs(dst.sin6_port)), rule);
}

void report_relay_failure(const char* what, const sockaddr_in& dst, const Decision& d, const sockaddr_in& relay) {
    if (!socks_state.verbose) return;
    char to[24];
    char via[24];
    endpoint(dst, to);
    endpoint(relay, via);
    char rule[64 + 4096];
    rule_text(d, rule, sizeof rule);
    char line[128 + sizeof rule];
    std::snprintf(line, sizeof line, "sockgate: %s %s not relayed via %s%s", what, to, via, rule);
    sgapi::report(line);
}

}  // namespace sockgate
