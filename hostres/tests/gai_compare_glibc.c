/* The C library's getaddrinfo, as text, and the table both are run on. */
#define _GNU_SOURCE
#include <netdb.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gai_compare.h"

/* Runs one query through the C library's getaddrinfo and prints the answer as text, then drives a
   whole table of queries through this function and its counterpart for GETADDRINFO. main crosses
   nodes, families, socket types, flag sets and services, has both functions fill their own buffer
   and compares the two texts with strcmp. Order of entries, numeric return codes and canonical
   names therefore count as differences too. The exit status is the result a calling script sees. */
void gai_glibc(const char* node, const char* service, int family, int socktype, int flags, char* out,
               size_t size) {
    struct addrinfo hints, *res = NULL, *ai;
    size_t used;
    int rc;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_flags = flags;
    rc = getaddrinfo(node, service, &hints, &res);
    used = (size_t)snprintf(out, size, "rc %d\n", rc);
    /* After a failure res holds nothing to walk. snprintf returns the length it wanted, so used
       can pass size on a full buffer; the test stops the loop before size - used could wrap
       around. */
    for (ai = rc == 0 ? res : NULL; ai != NULL && used < size; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = "?";
        unsigned port = 0, scope = 0;
        if (ai->ai_family == AF_INET) {
            const struct sockaddr_in* s = (const struct sockaddr_in*)ai->ai_addr;
            inet_ntop(AF_INET, &s->sin_addr, text, sizeof text);
            port = ntohs(s->sin_port);
        } else if (ai->ai_family == AF_INET6) {
            const struct sockaddr_in6* s = (const struct sockaddr_in6*)ai->ai_addr;
            inet_ntop(AF_INET6, &s->sin6_addr, text, sizeof text);
            port = ntohs(s->sin6_port);
            scope = s->sin6_scope_id;
        }
        used += (size_t)snprintf(out + used, size - used, "%d %s%%%u %u %d %d %s\n", ai->ai_family, text, scope, port,
                                 ai->ai_socktype, ai->ai_protocol, ai->ai_canonname ? ai->ai_canonname : "-");
    }
    if (rc == 0) freeaddrinfo(res);
}

/* Names of the zones (dns_nsd.sh) and of the hosts file (the script). */
static const char* const nodes[] = {
    "single.test.example", "multi.test.example", "dual.test.example", "v6only.test.example",
    "cname6.test.example", "alias.test.example", "nodata.test.example", "missing.test.example",
    "single", "dual", "localhost", "hostsdual", "hostsv4", "hostsmulti", "ip6-host",
    "192.0.2.1", "127.1", "::1", "2001:db8::1", "fe80::1%lo", "::ffff:192.0.2.7", NULL,
};
static const int families[] = {AF_UNSPEC, AF_INET, AF_INET6};
static const int socktypes[] = {0, SOCK_STREAM};
static const int flag_sets[] = {0, AI_CANONNAME, AI_NUMERICHOST, AI_ADDRCONFIG, AI_PASSIVE, AI_V4MAPPED,
                                AI_V4MAPPED | AI_ALL};
static const char* const services[] = {NULL, "21"};

int main(void) {
    static char a[16384], b[16384];
    int rows = 0, differ = 0;
    size_t n, f, t, g, s;
    for (n = 0; n < sizeof nodes / sizeof nodes[0]; ++n)
        for (f = 0; f < sizeof families / sizeof families[0]; ++f)
            for (t = 0; t < sizeof socktypes / sizeof socktypes[0]; ++t)
                for (g = 0; g < sizeof flag_sets / sizeof flag_sets[0]; ++g)
                    for (s = 0; s < sizeof services / sizeof services[0]; ++s) {
                        /* With neither node nor service there is nothing to look up. The full
                           cross is 22 * 3 * 2 * 7 * 2 = 1848 combinations; this line drops 42 and
                           the next one 6, which leaves 1800 rows. */
                        if (nodes[n] == NULL && services[s] == NULL) continue;
                        if (nodes[n] == NULL && (flag_sets[g] & AI_CANONNAME)) continue;
                        gai_hostres(nodes[n], services[s], families[f], socktypes[t], flag_sets[g], a, sizeof a);
                        gai_glibc(nodes[n], services[s], families[f], socktypes[t], flag_sets[g], b, sizeof b);
                        ++rows;
                        if (strcmp(a, b) != 0) {
                            ++differ;
                            printf("DIFFER node=%s service=%s family=%d socktype=%d flags=0x%x\n-- hostres\n%s-- glibc\n%s",
                                   nodes[n] ? nodes[n] : "(null)", services[s] ? services[s] : "(null)", families[f],
                                   socktypes[t], flag_sets[g], a, b);
                        }
                    }
    printf("%d rows, %d differ\n", rows, differ);
    /* A run that compared nothing counts as a failure, so an emptied table cannot pass. */
    return differ == 0 && rows > 0 ? 0 : 1;
}
