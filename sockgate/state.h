// The library's one process-wide record and the routines that read the
// rules (chk_conf) and talk to the relay (send_get).
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sockgate {

inline constexpr int kMaxDomains = 8;      // SOCKS_DOMAIN entries kept
inline constexpr int kDomainLen = 64;      // a domain this long or longer is skipped
inline constexpr int kMaxExtNs = 3;        // SOCKS_NS servers, the size of nsaddr_list
inline constexpr size_t kMaxUser = 255;    // user name bytes sent to the relay
inline constexpr size_t kMaxName = 255;    // longest host name we copy (RFC 1035 2.3.4)

struct SocksState {
    std::atomic<int> socks_init_done{0};   // SOCKSinit has run (or is running)
    std::once_flag init_once;              // makes SOCKSinit run exactly once
    // The lookups of the set-up (this host and res_init; the socks
    // service) wait for the first operation that needs them: set by a
    // build that loads the resolver only when a name is looked up (the
    // preload library), before the first operation.
    bool lazy_names = false;
    std::once_flag names_once;             // makes the host lookup and res_init run exactly once
    std::once_flag port_once;              // makes the socks service lookup run exactly once
    uint16_t socks_port = 0;               // relay port, network order
    sockaddr_in me{};                      // this host (HOSTNAME or node name)
    std::string socks_src_name;            // HOSTNAME, else the node name
    std::string socks_src_user;            // user name sent to the relay
    bool has_def_server = false;           // SOCKS_SERVER was set
    std::string socks_def_server;          // its value
    std::string conf_path;                 // SOCKS_CONF: rules file instead of $ETC/socks.cfg
    bool relay_unmatched = false;          // SOCKS_DEFAULT=relay: no matching rule means the SOCKS_SERVER relays
    bool verbose = false;                  // SOCKS_VERBOSE: one line per decision
    bool report_deny = false;              // a refusal by rule is told even when not verbose
    std::atomic<int> direct{1};            // last decision: 1 direct, 0 relayed
    std::array<std::array<char, kDomainLen>, kMaxDomains> int_domain{};
    int internal_domains = 0;              // entries of int_domain in use
    std::array<in_addr, kMaxExtNs> ext_ns{};
    int external_ns = 0;                   // entries of ext_ns in use
    std::mutex sockssem;                   // serialises the _res exchange
    // Destination of the last successful Rconnect, packed address<<16|port
    // (both network order) so that readers never see half an update.
    std::atomic<uint64_t> last_conn{0};
    // Relay address reported by Rgetsockname after a relayed bind.
    std::mutex cursin_lock;
    sockaddr_in cursin{};
    // Each exchange with the relay waits at most wait_count times wait_ms
    // for the socket, then fails with a time-out.
    int wait_ms = 15000;
    int wait_count = 4;
};

extern SocksState socks_state;

// Outcome of one rule decision.
enum class Action { relay = 0, direct = 1, deny = 2 };

// What decided, for the -v line.
enum class Why { rule, no_match, no_file, loopback };

struct Decision {
    Action action = Action::direct;
    std::string serverlist;   // relays to try, comma-separated (own copy)
    int line = 0;             // rules-file line that decided; 0: none matched or no file
    std::string source;       // the rules file read, empty without one
    Why why = Why::no_match;  // a rule (line), or which default
};

void SOCKSinit();
// The set-up's lookups, once each (at SOCKSinit unless lazy_names): this
// host and res_init before a name is resolved for a relay or through the
// relay's servers; the socks service before a relay is reached.
void socks_names_init();
void socks_port_init();
inline void ensure_init() {
    if (!socks_state.socks_init_done.load(std::memory_order_acquire)) SOCKSinit();
}

// The rules decision for destination dst (address and port network order).
Decision check_cconf(const sockaddr_in& src, const sockaddr_in& dst);
// The decision for a destination with no IPv4 address (IPv6), port in
// network order: what the rules give every address (the rules that match
// 0.0.0.0, then the default), since their masks are IPv4 ones.
Decision check_cconf_no_ipv4(uint16_t port);

inline uint64_t pack_dest(uint32_t addr, uint16_t port) {
    return (uint64_t{addr} << 16) | port;
}
inline sockaddr_in unpack_dest(uint64_t v) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = static_cast<uint16_t>(v & 0xFFFF);
    a.sin_addr.s_addr = static_cast<uint32_t>(v >> 16);
    return a;
}

}  // namespace sockgate
