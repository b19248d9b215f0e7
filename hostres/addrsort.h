// Destination address selection (RFC 6724 section 6) for the results of
// an address lookup: the order in which a client should try them.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace hostres {

// One destination and the source address this host would use for it.
struct SortEntry {
    sockaddr_in6 dst;      // IPv4 destinations as v4-mapped (::ffff:a.b.c.d)
    sockaddr_in6 src;      // likewise; meaningful when has_src
    bool has_src;          // false: no route, the destination is unusable
    unsigned src_prefix;   // prefix length of the source's interface (0: unknown)
    size_t index;          // position in the lookup's answer, for stability
};

// RFC 6724 section 2.1: precedence and label of an address.
int policy_precedence(const in6_addr& a);
int policy_label(const in6_addr& a);
// RFC 6724 section 3.1 scope (RFC 4291 values: 1 interface, 2 link,
// 5 site, 14 global); IPv4 is mapped as section 3.2 says.
int address_scope(const in6_addr& a);

// Orders entries by rules 1, 2, 5, 6, 8, 9 and 10 (3, 4 and 7 need facts
// about the source that a stub resolver does not have).
void sort_destinations(SortEntry* entries, size_t n);

// Fills in the source of each entry as the kernel would choose it: a
// datagram socket connected to the destination sends nothing and tells
// the route's source address.
void probe_sources(SortEntry* entries, size_t n);

}  // namespace hostres
