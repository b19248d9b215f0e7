// Destination address selection, RFC 6724 sections 2, 3 and 6.
#include "hostres/addrsort.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/sys.h"

namespace hostres {

namespace {

struct Policy {
    unsigned char prefix[16];
    unsigned bits;
    int precedence;
    int label;
};

// RFC 6724 section 2.1, the default policy table, longest prefix first.
constexpr Policy policy_table[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, 50, 0},           // ::1/128
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96, 35, 4},                   // ::ffff:0:0/96
    {{}, 96, 1, 3},                                                            // ::/96
    {{0x20, 0x01, 0, 0}, 32, 5, 5},                                            // 2001::/32 Teredo
    {{0x20, 0x02}, 16, 30, 2},                                                 // 2002::/16 6to4
    {{0x3f, 0xfe}, 16, 1, 12},                                                 // 3ffe::/16 6bone
    {{0xfe, 0xc0}, 10, 1, 11},                                                 // fec0::/10 site-local
    {{0xfc}, 7, 3, 13},                                                        // fc00::/7 ULA
    {{}, 0, 40, 1},                                                            // ::/0
};

unsigned common_prefix(const in6_addr& a, const in6_addr& b) {
    unsigned n = 0;
    for (int i = 0; i < 16; ++i) {
        const unsigned x = a.s6_addr[i] ^ b.s6_addr[i];
        if (x == 0) {
            n += 8;
            continue;
        }
        return n + static_cast<unsigned>(__builtin_clz(x) - 24);
    }
    return n;
}

bool in_prefix(const in6_addr& a, const unsigned char* prefix, unsigned bits) {
    in6_addr p{};
    std::memcpy(p.s6_addr, prefix, 16);
    return common_prefix(a, p) >= bits;
}

const Policy& policy(const in6_addr& a) {
    for (const Policy& p : policy_table)
        if (in_prefix(a, p.prefix, p.bits)) return p;
    return policy_table[std::size(policy_table) - 1];
}

bool is_v4mapped(const in6_addr& a) { return IN6_IS_ADDR_V4MAPPED(&a); }

}  // namespace

int policy_precedence(const in6_addr& a) { return policy(a).precedence; }
int policy_label(const in6_addr& a) { return policy(a).label; }

int address_scope(const in6_addr& a) {
    if (IN6_IS_ADDR_MULTICAST(&a)) return a.s6_addr[1] & 0x0F;
    if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_LOOPBACK(&a)) return 2;
    if (IN6_IS_ADDR_SITELOCAL(&a)) return 5;
    if (is_v4mapped(a)) {
        // Section 3.2: 127/8 and 169.254/16 are link-local, the rest global.
        const unsigned char b0 = a.s6_addr[12], b1 = a.s6_addr[13];
        if (b0 == 127 || (b0 == 169 && b1 == 254)) return 2;
        return 14;
    }
    return 14;
}

void sort_destinations(SortEntry* entries, size_t n) {
    // True when a goes before b.
    auto before = [](const SortEntry& a, const SortEntry& b) {
        // Rule 1: avoid unusable destinations.
        if (a.has_src != b.has_src) return a.has_src;
        if (a.has_src) {
            // Rule 2: prefer matching scope.
            const bool ma = address_scope(a.dst.sin6_addr) == address_scope(a.src.sin6_addr);
            const bool mb = address_scope(b.dst.sin6_addr) == address_scope(b.src.sin6_addr);
            if (ma != mb) return ma;
            // Rule 5: prefer matching label.
            const bool la = policy_label(a.dst.sin6_addr) == policy_label(a.src.sin6_addr);
            const bool lb = policy_label(b.dst.sin6_addr) == policy_label(b.src.sin6_addr);
            if (la != lb) return la;
        }
        // Rule 6: prefer higher precedence.
        const int pa = policy_precedence(a.dst.sin6_addr), pb = policy_precedence(b.dst.sin6_addr);
        if (pa != pb) return pa > pb;
        // Rule 8: prefer smaller scope.
        const int sa = address_scope(a.dst.sin6_addr), sb = address_scope(b.dst.sin6_addr);
        if (sa != sb) return sa < sb;
        // Rule 9: longest matching prefix, for two IPv6 destinations. For
        // IPv4 it would undo the server's round-robin order (RFC 6724
        // section 10.2), so it is not applied there.
        if (a.has_src && b.has_src && !is_v4mapped(a.dst.sin6_addr) && !is_v4mapped(b.dst.sin6_addr)) {
            unsigned ca = common_prefix(a.dst.sin6_addr, a.src.sin6_addr);
            unsigned cb = common_prefix(b.dst.sin6_addr, b.src.sin6_addr);
            // Only up to the source's own prefix: beyond it the bits are the
            // host's, and say nothing of the route.
            if (a.src_prefix != 0 && ca > a.src_prefix) ca = a.src_prefix;
            if (b.src_prefix != 0 && cb > b.src_prefix) cb = b.src_prefix;
            if (ca != cb) return ca > cb;
        }
        // Rule 10: otherwise leave the order unchanged.
        return a.index < b.index;
    };
    std::sort(entries, entries + n, before);
}

namespace {

// The prefix length of the interface address equal to `src`, 0 if none.
unsigned source_prefix(const ifaddrs* list, const in6_addr& src) {
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr) continue;
        in6_addr a{}, m{};
        if (i->ifa_addr->sa_family == AF_INET6) {
            a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
            m = reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask)->sin6_addr;
        } else if (i->ifa_addr->sa_family == AF_INET) {
            a.s6_addr[10] = a.s6_addr[11] = 0xff;
            std::memcpy(a.s6_addr + 12, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
            std::memset(m.s6_addr, 0xff, 12);
            std::memcpy(m.s6_addr + 12, &reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr, 4);
        } else {
            continue;
        }
        if (std::memcmp(&a, &src, 16) != 0) continue;
        unsigned bits = 0;
        for (unsigned char c : m.s6_addr) bits += static_cast<unsigned>(__builtin_popcount(c));
        return bits;
    }
    return 0;
}

}  // namespace

void probe_sources(SortEntry* entries, size_t n) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) list = nullptr;
    for (size_t k = 0; k < n; ++k) {
        SortEntry& e = entries[k];
        e.has_src = false;
        e.src_prefix = 0;
        const bool v4 = is_v4mapped(e.dst.sin6_addr);
        const int fd = ntk::sys_ops.socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0) continue;
        sockaddr_storage to{};
        socklen_t tolen;
        if (v4) {
            auto* s = reinterpret_cast<sockaddr_in*>(&to);
            s->sin_family = AF_INET;
            s->sin_port = htons(9);  // any port: nothing is sent
            std::memcpy(&s->sin_addr, e.dst.sin6_addr.s6_addr + 12, 4);
            tolen = sizeof *s;
        } else {
            auto* s = reinterpret_cast<sockaddr_in6*>(&to);
            *s = e.dst;
            s->sin6_port = htons(9);
            tolen = sizeof *s;
        }
        sockaddr_storage me{};
        socklen_t melen = sizeof me;
        if (ntk::sys_ops.connect(fd, reinterpret_cast<sockaddr*>(&to), tolen) == 0 &&
            ntk::sys_ops.getsockname(fd, reinterpret_cast<sockaddr*>(&me), &melen) == 0) {
            e.has_src = true;
            e.src = sockaddr_in6{};
            e.src.sin6_family = AF_INET6;
            if (me.ss_family == AF_INET) {
                e.src.sin6_addr.s6_addr[10] = e.src.sin6_addr.s6_addr[11] = 0xff;
                std::memcpy(e.src.sin6_addr.s6_addr + 12, &reinterpret_cast<sockaddr_in*>(&me)->sin_addr, 4);
            } else {
                e.src.sin6_addr = reinterpret_cast<sockaddr_in6*>(&me)->sin6_addr;
            }
            e.src_prefix = source_prefix(list, e.src.sin6_addr);
        }
        ntk::sys_ops.close(fd);
    }
    if (list != nullptr) ::freeifaddrs(list);
}

}  // namespace hostres
