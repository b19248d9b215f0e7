// Fuzz target: the SOCKS_* environment lists as the one-time set-up reads
// them, and the rules file read from $ETC/socks.cfg, with name lookups on
// a network that answers nothing (fake_net.h). SOCKS_DOMAIN keeps the
// first 8 entries shorter than 64 bytes, SOCKS_NS the first 3 addresses
// (entries split at ':', ',' and blanks), and a rules decision is one of
// the three, a relay decision naming relays (SOCKS_SERVER's when the rule
// names none).
//
// Input: 4 bytes destination address, 2 bytes port, then NUL-separated
// SOCKS_DOMAIN, SOCKS_NS, SOCKS_SERVER (empty: unset), LOCALDOMAIN, and the
// rules file.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fake_net.h"
#include "sockgate/ops.h"
#include "sockgate/state.h"

namespace {

std::vector<std::string_view> entries(std::string_view v) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i <= v.size()) {
        size_t end = v.find_first_of(":, ", i);
        if (end == std::string_view::npos) end = v.size();
        if (end > i) out.push_back(v.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

const std::string& etc() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");  // the harness's private directory
        std::string d = std::string(tmp && *tmp ? tmp : ".") + "/etc";
        (void)std::system(("mkdir -p '" + d + "'").c_str());
        ::setenv("ETC", d.c_str(), 1);
        ::setenv("HOSTNAME", "localhost", 1);
        ::setenv("USER", "fuzz", 1);
        ::unsetenv("SOCKS_CONF");
        ::unsetenv("SOCKS_VERBOSE");
        FILE* f = std::fopen((d + "/hosts").c_str(), "w");
        if (f == nullptr) std::abort();
        std::fputs("127.0.0.1 localhost\n10.0.0.1 relay1 relay\n", f);
        std::fclose(f);
        f = std::fopen((d + "/resolv").c_str(), "w");
        if (f == nullptr) std::abort();
        std::fputs("nameserver 127.0.0.53\n", f);
        std::fclose(f);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* devnull = std::fopen("/dev/null", "w");
    if (size < 6 || size > 8192) return 0;
    const std::string& dir = etc();
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    std::memcpy(&dst.sin_addr.s_addr, data, 4);
    std::memcpy(&dst.sin_port, data + 4, 2);
    std::vector<std::string> f(5);
    size_t k = 0;
    for (size_t i = 6; i < size; ++i) {
        if (data[i] == 0 && k + 1 < f.size()) ++k;
        else if (data[i] != 0 || k + 1 == f.size()) f[k] += static_cast<char>(data[i]);
    }
    ::setenv("SOCKS_DOMAIN", f[0].c_str(), 1);
    ::setenv("SOCKS_NS", f[1].c_str(), 1);
    if (f[2].empty()) ::unsetenv("SOCKS_SERVER");
    else ::setenv("SOCKS_SERVER", f[2].c_str(), 1);
    ::setenv("LOCALDOMAIN", f[3].c_str(), 1);
    if (FILE* cfg = std::fopen((dir + "/socks.cfg").c_str(), "wb")) {
        std::fwrite(f[4].data(), 1, f[4].size(), cfg);
        std::fclose(cfg);
    }

    using sockgate::SocksState;
    sockgate::socks_state.~SocksState();
    new (&sockgate::socks_state) SocksState();
    static const uint8_t nothing = 0;
    sockaddr_in ns{};
    ns.sin_family = AF_INET;
    ns.sin_port = htons(53);
    ns.sin_addr.s_addr = htonl(0x7F000035);
    fakenet::start(&nothing, 0, ns);
    FILE* saved = stderr;
    stderr = devnull;
    sockgate::SOCKSinit();
    const SocksState& st = sockgate::socks_state;

    std::vector<std::string_view> domains;
    for (std::string_view d : entries(f[0]))
        if (domains.size() < sockgate::kMaxDomains && d.size() < sockgate::kDomainLen) domains.push_back(d);
    if (st.internal_domains != static_cast<int>(domains.size())) std::abort();
    for (size_t i = 0; i < domains.size(); ++i)
        if (std::string_view(st.int_domain[i].data()) != domains[i]) std::abort();
    std::vector<uint32_t> servers;
    for (std::string_view s : entries(f[1])) {
        if (servers.size() >= sockgate::kMaxExtNs || s.size() > 15) continue;
        const std::string text(s);
        in_addr a{};
        if (inet_aton(text.c_str(), &a) != 0) servers.push_back(inet_addr(text.c_str()));
    }
    if (st.external_ns != static_cast<int>(servers.size())) std::abort();
    for (size_t i = 0; i < servers.size(); ++i)
        if (st.ext_ns[i].s_addr != servers[i]) std::abort();
    if (st.has_def_server != !f[2].empty()) std::abort();

    const sockgate::Decision d = sockgate::check_cconf(dst, dst);
    if (d.action != sockgate::Action::relay && d.action != sockgate::Action::direct &&
        d.action != sockgate::Action::deny)
        std::abort();
    // A rule naming no relays of its own takes SOCKS_SERVER's, which may be
    // unset; any other relay decision names relays.
    if (d.action == sockgate::Action::relay && d.serverlist.empty() && !st.socks_def_server.empty()) std::abort();
    stderr = saved;
    fakenet::reset();
    return 0;
}
