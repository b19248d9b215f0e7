// What a program that links the resolver's static copy (over its own
// socket layer, see backend.h) calls: the lower-case operations. The
// upper-case exports belong to the shared library; the records _RES and
// H_ERRNO are declared in hostres.h.
#pragma once

#include <cstdint>

#include "hostres/hostres.h"

namespace hostres {

hostent* gethostbyname(const char* name);
// family AF_INET (A records) or AF_INET6 (AAAA, RFC 3596).
hostent* gethostbyname2(const char* name, int32_t family);
hostent* gethostbyaddr(const char* addr, int32_t len, int32_t type);
hostent* _gethtbyname(const char* name);
int32_t getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res);
void freeaddrinfo(addrinfo* ai);
const char* gai_strerror(int32_t code);
servent* getservbyname(const char* name, const char* proto);
netent* getnetbyname(const char* name);
uint32_t inet_addr(const char* text);
int32_t res_init();
int32_t res_mkquery(int32_t op, const char* name, int32_t cls, int32_t type, const uint8_t* data,
                    int32_t datalen, const uint8_t* newrr, uint8_t* buf, int32_t buflen);
int32_t res_send(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen);

}  // namespace hostres
