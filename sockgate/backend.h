// The SOCKS code's back end: the socket and resolver calls it makes, which
// differ between the shared library (host socket service, libhostres) and
// the static copy a program builds over its own socket layer and resolver.
// Each build links exactly one file defining everything declared here
// (backend_service.cpp for the library); the calls are direct. README.md
// lists what a back end provides.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

#include "hostres/hostres.h"

namespace sgapi {

using hostent_t = hostres::hostent;

// The back end's socket error numbers for the cases the code raises or
// tests.
struct Errors {
    int in_progress;
    int already;
    int is_conn;
    int timed_out;
    int refused;
    int reset;
    int fault;
};
extern const Errors err;

int connect(int s, const sockaddr* a, int len);
int bind(int s, const sockaddr* a, int len);
int listen(int s, int backlog);
int accept(int s, sockaddr* a, int* len);
int getsockname(int s, sockaddr* a, int* len);
int send(int s, const void* p, int n);
int recv(int s, void* p, int n);
// 1 when s is readable (or writable), 0 on time-out, -1 on error;
// timeout_ms -1 waits for ever.
int wait_ready(int s, bool for_write, long timeout_ms);
int error();
void set_error(int e);
// Prints text and the socket error as the back end's error printer does.
void report(const char* text);

hostent_t* gethostbyname(const char* name);
hostres::netent* getnetbyname(const char* name);
hostres::servent* getservbyname(const char* name, const char* proto);
uint32_t inet_addr(const char* text);
int res_init();
// The last lookup error as this build keeps it.
int h_error();
hostres::res_state& res_state();

}  // namespace sgapi

namespace sockgate {

// The first IPv4 address of a host entry (network order); false when the
// lookup failed or gave no address.
inline bool first_address(const sgapi::hostent_t* h, uint32_t* addr) {
    if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length != 4) return false;
    std::memcpy(addr, h->h_addr_list[0], 4);
    return true;
}

}  // namespace sockgate
