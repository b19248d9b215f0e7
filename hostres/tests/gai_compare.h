/* One getaddrinfo call written out as text, for two implementations built
 * in separate files (hostres.h and <netdb.h> do not meet in one file). */
#ifndef GAI_COMPARE_H
#define GAI_COMPARE_H

#include <stddef.h>

/* Writes "rc N" and one line per entry (family, address, port, socket
 * type, protocol, canonical name) into out. */
void gai_hostres(const char* node, const char* service, int family, int socktype, int flags, char* out,
                 size_t size);
void gai_glibc(const char* node, const char* service, int family, int socktype, int flags, char* out,
               size_t size);

#endif
