// The preload library's back end: the C library's sockets reached behind
// the interposers, socket errors as the host socket service numbers them
// (10000 + the BSD errno), the services file read directly, and the
// resolver library loaded the first time a host or network name is looked
// up. A program whose rules and relays are given by address never loads
// it; the preload object itself needs nothing but the C library.
#include "sockgate/backend.h"

#include "hostres/backend.h"
#include "hostres/db_line.h"
#include "platform/bsd_errno.h"
#include "platform/etc_path.h"
#include "platform/sock.h"
#include "sockgate/preload/real_calls.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace sgapi {

const Errors err{sockcore::SOCK_EINPROGRESS, sockcore::SOCK_EALREADY, sockcore::SOCK_EISCONN,
                 sockcore::SOCK_ETIMEDOUT,   sockcore::SOCK_ECONNREFUSED, sockcore::SOCK_ECONNRESET,
                 sockcore::SOCK_EFAULT};

namespace {

thread_local int t_error = 0;

// errno as the socket service records it.
int fail() {
    const int e = errno;
    t_error = e == 0 ? 10000 + ntk::bsd_errno::kUnmapped : ntk::bsd_errno::socket_error(e);
    return -1;
}

int result(int r) { return r < 0 ? fail() : r; }

bool valid_length(int len) { return len >= 0; }

int poll_retry(pollfd* p, int timeout_ms) {
    for (;;) {
        const int r = ::poll(p, 1, timeout_ms);
        if (r >= 0 || errno != EINTR) return r;
    }
}

// The resolver's entry points, found in libhostres the first time one is
// needed. Loaded by soname, beside this object (its run path) as the
// shared library finds it; lazily bound, since binding all of its C++ run
// time at once costs a relayed connection a third more instructions.
struct Resolver {
    bool loaded = false;
    decltype(&GETHOSTBYNAME) gethostbyname = nullptr;
    decltype(&GETNETBYNAME) getnetbyname = nullptr;
    decltype(&RES_INIT) res_init = nullptr;
    decltype(&TCP_H_ERRNO) h_errno_of = nullptr;
    decltype(&INET_ADDR) inet_addr = nullptr;
    hostres::res_state* res = nullptr;
};

Resolver g_resolver;
std::once_flag g_resolver_once;
std::atomic<bool> g_resolver_ready{false};   // loaded with every entry point
hostres::res_state g_no_res{};   // stands in when the resolver cannot be loaded

const Resolver& resolver() {
    std::call_once(g_resolver_once, [] {
        void* h = dlopen("libhostres.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "sockgate: %s\n", dlerror());
            return;
        }
        Resolver r;
        r.gethostbyname = reinterpret_cast<decltype(r.gethostbyname)>(dlsym(h, "GETHOSTBYNAME"));
        r.getnetbyname = reinterpret_cast<decltype(r.getnetbyname)>(dlsym(h, "GETNETBYNAME"));
        r.res_init = reinterpret_cast<decltype(r.res_init)>(dlsym(h, "RES_INIT"));
        r.h_errno_of = reinterpret_cast<decltype(r.h_errno_of)>(dlsym(h, "TCP_H_ERRNO"));
        r.inet_addr = reinterpret_cast<decltype(r.inet_addr)>(dlsym(h, "INET_ADDR"));
        r.res = static_cast<hostres::res_state*>(dlsym(h, "_RES"));
        r.loaded = r.gethostbyname && r.getnetbyname && r.res_init && r.h_errno_of &&
                   r.inet_addr && r.res;
        if (!r.loaded) std::fprintf(stderr, "sockgate: libhostres.so.1 lacks an entry point\n");
        g_resolver = r;
        g_resolver_ready.store(r.loaded, std::memory_order_release);
    });
    return g_resolver;
}

}  // namespace

int connect(int s, const sockaddr* a, int len) {
    if (!valid_length(len)) {
        t_error = sockcore::SOCK_EINVAL;
        return -1;
    }
    if (preload::system_calls().connect(s, a, static_cast<socklen_t>(len)) == 0) return 0;
    if (errno != EINTR) return fail();
    // An interrupted connect goes on in the kernel: wait for its outcome.
    pollfd p{s, POLLOUT, 0};
    if (poll_retry(&p, -1) < 0) return fail();
    int e = 0;
    socklen_t el = sizeof e;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &el) < 0) return fail();
    if (e != 0) {
        errno = e;
        return fail();
    }
    return 0;
}

int bind(int s, const sockaddr* a, int len) {
    if (!valid_length(len)) {
        t_error = sockcore::SOCK_EINVAL;
        return -1;
    }
    return result(preload::system_calls().bind(s, a, static_cast<socklen_t>(len)));
}

int listen(int s, int backlog) { return result(preload::system_calls().listen(s, backlog)); }

int accept(int s, sockaddr* a, int* len) {
    socklen_t l = len && *len > 0 ? static_cast<socklen_t>(*len) : 0;
    int r;
    do {
        r = preload::system_calls().accept(s, a, len ? &l : nullptr);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return fail();
    if (len) *len = static_cast<int>(l);
    return r;
}

int getsockname(int s, sockaddr* a, int* len) {
    if (!len || *len < 0) {
        t_error = sockcore::SOCK_EFAULT;
        return -1;
    }
    socklen_t l = static_cast<socklen_t>(*len);
    if (preload::system_calls().getsockname(s, a, &l) < 0) return fail();
    *len = static_cast<int>(l);
    return 0;
}

int send(int s, const void* p, int n) {
    for (;;) {
        const ssize_t r = ::send(s, p, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (r >= 0) return static_cast<int>(r);
        if (errno != EINTR) return fail();
    }
}

int recv(int s, void* p, int n) {
    for (;;) {
        const ssize_t r = ::recv(s, p, static_cast<size_t>(n), 0);
        if (r >= 0) return static_cast<int>(r);
        if (errno != EINTR) return fail();
    }
}

int wait_ready(int s, bool for_write, long timeout_ms) {
    pollfd p{s, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    const int r = poll_retry(&p, timeout_ms < 0 ? -1 : static_cast<int>(timeout_ms));
    if (r <= 0) return r < 0 ? fail() : 0;
    if (p.revents & POLLNVAL) {
        t_error = sockcore::SOCK_ENOTSOCK;
        return -1;
    }
    const short want = static_cast<short>((for_write ? POLLOUT : POLLIN) | POLLHUP | POLLERR);
    return (p.revents & want) ? 1 : -1;
}

int error() { return t_error; }
void set_error(int e) { t_error = e; }
// As the socket service's sock_perror prints it.
void report(const char* text) {
    char number[16];
    std::fprintf(stderr, "%s: %s\n", text ? text : "", ntk::bsd_errno::socket_error_text(t_error, number));
}

hostent_t* gethostbyname(const char* name) {
    const Resolver& r = resolver();
    return r.loaded ? r.gethostbyname(name) : nullptr;
}
hostres::netent* getnetbyname(const char* name) {
    const Resolver& r = resolver();
    return r.loaded ? r.getnetbyname(name) : nullptr;
}
// The services file is read here, through the resolver's own line
// grammar and with its line buffer size, so that the relay's port or a
// rule's service name loads no resolver. Only s_port is filled in: it is
// all the SOCKS code reads.
hostres::servent* getservbyname(const char* name, const char* proto) {
    const std::string path = ntk::etc_path("services");
    std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "re");
    if (!f) return nullptr;
    char line[hostres::kLibraryVariant.db_line_size];
    const int port = hostres::serv_port_in(f, name, proto, line, static_cast<int>(sizeof line));
    std::fclose(f);
    if (port < 0) return nullptr;
    static char none[] = "";
    static char* no_aliases[] = {nullptr};
    thread_local hostres::servent ent{};
    ent = hostres::servent{none, no_aliases, port, none};
    return &ent;
}
// Dotted text needs no resolver. The SOCKS code asks without a lookup
// only for text inet_aton has taken, which the C library reads as the
// resolver does; the laxer forms the resolver's own reading accepts are
// asked only after a lookup, when it is loaded.
uint32_t inet_addr(const char* text) {
    if (g_resolver_ready.load(std::memory_order_acquire)) return g_resolver.inet_addr(text);
    return text ? ::inet_addr(text) : INADDR_NONE;
}
int res_init() {
    const Resolver& r = resolver();
    return r.loaded ? r.res_init() : -1;
}
int h_error() {
    const Resolver& r = resolver();
    return r.loaded ? r.h_errno_of() : 1;   // HOST_NOT_FOUND
}
hostres::res_state& res_state() {
    const Resolver& r = resolver();
    return r.loaded ? *r.res : g_no_res;
}

}  // namespace sgapi
