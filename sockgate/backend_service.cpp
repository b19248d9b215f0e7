// The shared library's back end: the host socket service (errors 10000 +
// the BSD errno, sock_perror) and the resolver of libhostres.
#include "sockgate/backend.h"

#include "platform/sock.h"

namespace sgapi {

// Forwards socket calls to sockcore and lookups to the resolver's upper-case entry points, so the
// SOCKS code can use one set of names. The numbers in err come from the same service that error()
// reads, so the two can be compared directly. The initialisers follow the field order of Errors;
// all are ints, so a swapped pair would still compile.
const Errors err{sockcore::SOCK_EINPROGRESS, sockcore::SOCK_EALREADY, sockcore::SOCK_EISCONN,
                 sockcore::SOCK_ETIMEDOUT,   sockcore::SOCK_ECONNREFUSED, sockcore::SOCK_ECONNRESET,
                 sockcore::SOCK_EFAULT};

int connect(int s, const sockaddr* a, int len) { return sockcore::connect(s, a, len); }
int bind(int s, const sockaddr* a, int len) { return sockcore::bind(s, a, len); }
int listen(int s, int backlog) { return sockcore::listen(s, backlog); }
int accept(int s, sockaddr* a, int* len) { return sockcore::accept(s, a, len); }
int getsockname(int s, sockaddr* a, int* len) { return sockcore::getsockname(s, a, len); }
int send(int s, const void* p, int n) { return sockcore::send(s, p, n, 0); }
int recv(int s, void* p, int n) { return sockcore::recv(s, p, n, 0); }

int wait_ready(int s, bool for_write, long timeout_ms) {
    // The select call takes a list it may rewrite, so it gets a copy and s stays available for the
    // check below. The counts after the list say which set the one entry belongs to: 1, 0, 0 for
    // reading and 0, 1, 0 for writing.
    int d = s;
    int r = for_write ? sockcore::sock_select_list(&d, 0, 1, 0, timeout_ms)
                      : sockcore::sock_select_list(&d, 1, 0, 0, timeout_ms);
    // A positive result counts as ready only if the entry still holds s; with s = 5, a changed
    // entry gives -1.
    if (r > 0 && d != s) return -1;
    return r;
}

int error() { return sockcore::sock_error(); }
void set_error(int e) { sockcore::sock_set_error(e); }
void report(const char* text) { sockcore::sock_perror(text); }

hostent_t* gethostbyname(const char* name) { return GETHOSTBYNAME(name); }
hostres::netent* getnetbyname(const char* name) { return GETNETBYNAME(name); }
hostres::servent* getservbyname(const char* name, const char* proto) { return GETSERVBYNAME(name, proto); }
uint32_t inet_addr(const char* text) { return INET_ADDR(text); }
int res_init() { return RES_INIT(); }
int h_error() { return TCP_H_ERRNO(); }
hostres::res_state& res_state() { return _RES; }

}  // namespace sgapi
