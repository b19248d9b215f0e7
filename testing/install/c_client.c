/* A C99 program using both libraries through their installed headers. */
#include <hostres.h>
#include <sockgate.h>

#include <stdio.h>
#include <string.h>

/* Resolves a service and a host, then prints one line per result; only a failure of these first
   two lookups returns 1. */
int main(void) {
    struct servent* s = GETSERVBYNAME("ntkit-test", "tcp");
    struct hostent* h = GETHOSTBYNAME("install-test-host");
    struct in_addr a;
    struct hostent* r;
    a.s_addr = INET_ADDR("192.0.2.17");
    if (!s || !h) {
        printf("lookup failed: %d\n", (int)TCP_H_ERRNO());
        return 1;
    }
    /* s_port is an int in network byte order, so it is cut to 16 bits before the swap. */
    printf("service %d\n", (int)BSWAP((uint16_t)s->s_port));
    printf("host %s %s\n", h->h_name, INET_NTOA(*(struct in_addr*)h->h_addr_list[0]));
    printf("addr %s\n", INET_NTOA(a));
    r = RGETHOSTBYNAME("install-test-host");
    /* A null r prints "none" and the program still returns 0. */
    printf("socks lookup %s\n", r ? r->h_name : "none");
    printf("options %s\n", (_RES.options & RES_DEBUG) ? "debug" : "plain");
    return 0;
}
