/* GETADDRINFO of the installed library, as text. */
#include <hostres.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include "gai_compare.h"

/* Runs one query through GETADDRINFO and writes the return code and each entry as text, until the
   list or the buffer ends. The layout must match gai_glibc character for character, because main
   compares the two texts with strcmp; change the formats in both places together. */
void gai_hostres(const char* node, const char* service, int family, int socktype, int flags, char* out,
                 size_t size) {
    struct addrinfo hints, *res = NULL, *ai;
    size_t used;
    int rc;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_flags = flags;
    rc = GETADDRINFO(node, service, &hints, &res);
    used = (size_t)snprintf(out, size, "rc %d\n", rc);
    /* The walk does not look at rc: res starts as NULL, so a failing call that leaves it alone
       adds no lines, while entries handed out beside an error would appear in the text. */
    for (ai = res; ai != NULL && used < size; ai = ai->ai_next) {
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
    FREEADDRINFO(res);
}
