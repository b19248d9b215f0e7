// The back end of ftp's static copy of the SOCKS code: the socket access
// layer (plain BSD error numbers, kept per thread) and ftp's static copy
// of the resolver.
#include "sockgate/backend.h"

#include <cstdio>

#include "ftp/socket16/sockets.h"
#include "hostres/static_copy.h"

namespace sgapi {

const Errors err{sock16::BSD_EINPROGRESS, sock16::BSD_EALREADY, sock16::BSD_EISCONN, sock16::BSD_ETIMEDOUT,
                 sock16::BSD_ECONNREFUSED, sock16::BSD_ECONNRESET, sock16::BSD_EFAULT};

int connect(int s, const sockaddr* a, int len) { return sock16::connect(s, a, len); }
int bind(int s, const sockaddr* a, int len) { return sock16::bind(s, a, len); }
int listen(int s, int backlog) { return sock16::listen(s, backlog); }
int accept(int s, sockaddr* a, int* len) { return sock16::accept(s, a, len); }
int getsockname(int s, sockaddr* a, int* len) { return sock16::getsockname(s, a, len); }
int send(int s, const void* p, int n) { return sock16::send(s, p, n, 0); }
int recv(int s, void* p, int n) { return sock16::recv(s, p, n, 0); }

int wait_ready(int s, bool for_write, long timeout_ms) {
    int d = s;
    int r = for_write ? sock16::select(&d, 0, 1, 0, timeout_ms) : sock16::select(&d, 1, 0, 0, timeout_ms);
    if (r > 0 && d != s) return -1;
    return r;
}

int error() { return sock16::tcperrno(); }
void set_error(int e) { sock16::set_tcperrno(e); }
// The C library's error printer, for the layer's error number.
void report(const char* text) { std::fprintf(stderr, "%s: %s\n", text, sock16::bsd_strerror(sock16::tcperrno())); }

hostent_t* gethostbyname(const char* name) { return hostres::gethostbyname(name); }
hostres::netent* getnetbyname(const char* name) { return hostres::getnetbyname(name); }
hostres::servent* getservbyname(const char* name, const char* proto) { return hostres::getservbyname(name, proto); }
uint32_t inet_addr(const char* text) { return hostres::inet_addr(text); }
int res_init() { return hostres::res_init(); }
// One process-wide lookup error in this build.
int h_error() { return H_ERRNO; }
hostres::res_state& res_state() { return _RES; }

}  // namespace sgapi
