// libsockgate-preload.so: LD_PRELOAD=libsockgate-preload.so program sends
// the IPv4 TCP connections of any dynamically linked program through the
// same rules as the library. Calls the library makes itself (the resolver's
// own sockets, the relay connection) pass straight to the system.
#include "platform/bsd_errno.h"
#include "sockgate/backend.h"
#include "sockgate/preload/real_calls.h"
#include "sockgate/ops.h"
#include "sockgate/report.h"
#include "sockgate/state.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

using preload::Real;

Real real;
std::once_flag real_once;

}  // namespace

const Real& preload::system_calls() {
    std::call_once(real_once, [] {
        real.connect = reinterpret_cast<decltype(real.connect)>(dlsym(RTLD_NEXT, "connect"));
        real.bind = reinterpret_cast<decltype(real.bind)>(dlsym(RTLD_NEXT, "bind"));
        real.listen = reinterpret_cast<decltype(real.listen)>(dlsym(RTLD_NEXT, "listen"));
        real.accept = reinterpret_cast<decltype(real.accept)>(dlsym(RTLD_NEXT, "accept"));
        real.accept4 = reinterpret_cast<decltype(real.accept4)>(dlsym(RTLD_NEXT, "accept4"));
        real.getsockname = reinterpret_cast<decltype(real.getsockname)>(dlsym(RTLD_NEXT, "getsockname"));
        real.getpeername = reinterpret_cast<decltype(real.getpeername)>(dlsym(RTLD_NEXT, "getpeername"));
        // The program knows nothing of the rules: a refusal by one is told.
        sockgate::socks_state.report_deny = true;
        // The resolver is loaded when a rule or a relay first needs a name.
        sockgate::socks_state.lazy_names = true;
    });
    return real;
}

namespace {

using preload::system_calls;

// Set while this thread is inside the library. The socket service and the
// resolver reach the system through these same symbols; while the flag is
// set they pass straight through instead of being routed a second time.
thread_local bool t_inside = false;

struct Inside {
    Inside() { t_inside = true; }
    ~Inside() { t_inside = false; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// Sockets bound through a relay: the address the relay listens on; and
// sockets connected through one: the destination, which the program's
// getpeername must see (a passive FTP client takes the data address from
// its control connection's peer). Each keeps the socket's inode, so that
// a descriptor number closed and reused for another socket is not taken
// for the relayed one.
struct RelayedBind {
    sockaddr_in where;
    ino_t ino;
};
std::mutex relayed_lock;
std::unordered_map<int, RelayedBind> relayed;
std::unordered_map<int, RelayedBind> relayed_peer;

ino_t socket_inode(int fd) {
    struct stat sb {};
    return fstat(fd, &sb) == 0 ? sb.st_ino : 0;
}

void remember(std::unordered_map<int, RelayedBind>& m, int fd, const sockaddr_in& where) {
    std::lock_guard g(relayed_lock);
    m[fd] = RelayedBind{where, socket_inode(fd)};
}

bool look_up(std::unordered_map<int, RelayedBind>& m, int fd, sockaddr_in* where) {
    std::lock_guard g(relayed_lock);
    auto it = m.find(fd);
    if (it == m.end()) return false;
    if (it->second.ino != socket_inode(fd)) {
        m.erase(it);
        return false;
    }
    if (where) *where = it->second.where;
    return true;
}

void remember_relayed(int fd, const sockaddr_in& where) { remember(relayed, fd, where); }
bool relayed_addr(int fd, sockaddr_in* where) { return look_up(relayed, fd, where); }

bool stream_of(int fd, const sockaddr* addr, socklen_t len, int family, socklen_t size) {
    if (!addr || len < size || addr->sa_family != family) return false;
    int type = 0;
    socklen_t tl = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) != 0) return false;
    return type == SOCK_STREAM;
}

bool ipv4_stream(int fd, const sockaddr* addr, socklen_t len) {
    return stream_of(fd, addr, len, AF_INET, sizeof(sockaddr_in));
}

// An IPv6 TCP destination the rules would relay or deny: SOCKS v4 carries
// IPv4 only, so it is refused (ECONNREFUSED, with the reason) rather than
// sent direct past the relay; the program goes on with an IPv4 address.
// The loopback and the unspecified address stay direct.
bool ipv6_refused(int fd, const sockaddr* addr, socklen_t len) {
    if (!stream_of(fd, addr, len, AF_INET6, sizeof(sockaddr_in6))) return false;
    sockaddr_in6 dst{};
    std::memcpy(&dst, addr, sizeof dst);
    if (IN6_IS_ADDR_LOOPBACK(&dst.sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&dst.sin6_addr)) return false;
    sockgate::ensure_init();
    sockgate::Decision d = sockgate::check_cconf_no_ipv4(dst.sin6_port);
    if (d.action == sockgate::Action::direct) return false;
    sockgate::report_ipv6_refused("connect", dst, d);
    return true;
}

// The library's socket error as errno; -1 for the caller.
int fail_errno() {
    int e = sgapi::error();
    int lx = e > 10000 ? ntk::bsd_errno::to_linux(e - 10000) : 0;
    errno = lx ? lx : EIO;
    return -1;
}

// The relay exchange needs a blocking socket; the caller's mode is put back
// afterwards, and a caller that asked for a non-blocking connect simply
// finds it complete.
struct BlockingScope {
    int fd, flags;
    explicit BlockingScope(int f) : fd(f), flags(fcntl(f, F_GETFL)) {
        if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    ~BlockingScope() {
        if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
    }
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;
};

// Copies an address out, no more than the caller's buffer holds.
void copy_out(const sockaddr_in& a, sockaddr* addr, socklen_t* len) {
    if (!addr || !len) return;
    std::memcpy(addr, &a, std::min<size_t>(*len, sizeof a));
    *len = sizeof a;
}

int do_accept(int fd, sockaddr* addr, socklen_t* len, int flags) {
    const Real& r = system_calls();
    sockaddr_in where{};
    if (t_inside || !relayed_addr(fd, &where))
        return flags ? r.accept4(fd, addr, len, flags) : r.accept(fd, addr, len);
    Inside in;
    sockgate::ensure_init();
    sockaddr_in peer{};
    int rc;
    {
        BlockingScope b(fd);
        rc = sockgate::relay_accept(fd, peer);
    }
    if (rc < 0) return fail_errno();
    {
        std::lock_guard g(relayed_lock);
        relayed.erase(fd);
    }
    // The relayed connection is the bound socket itself; the caller gets
    // it as a descriptor of its own, and may close the "listener".
    int nfd = fcntl(fd, (flags & SOCK_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (nfd < 0) return -1;
    if (flags & SOCK_NONBLOCK) fcntl(nfd, F_SETFL, fcntl(nfd, F_GETFL) | O_NONBLOCK);
    remember(relayed_peer, nfd, peer);
    copy_out(peer, addr, len);
    return nfd;
}

// The rules decision for dst; false, with errno ECONNREFUSED, when a deny
// rule matches. Decisions that need no relay are reported here.
bool allowed(const char* what, const sockaddr_in& dst, sockgate::Decision& d) {
    sockgate::ensure_init();
    d = sockgate::check_cconf(sockgate::socks_state.me, dst);
    if (d.action != sockgate::Action::relay) sockgate::report_decision(what, dst, d, nullptr);
    if (d.action != sockgate::Action::deny) return true;
    errno = ECONNREFUSED;
    return false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int connect(int fd, const sockaddr* addr, socklen_t len) {
    const Real& r = system_calls();
    if (!t_inside && addr && addr->sa_family == AF_INET6) {
        Inside in;
        if (ipv6_refused(fd, addr, len)) {
            errno = ECONNREFUSED;
            return -1;
        }
    }
    if (t_inside || !ipv4_stream(fd, addr, len)) return r.connect(fd, addr, len);
    Inside in;
    auto& st = sockgate::socks_state;
    sockaddr_in dst{};
    std::memcpy(&dst, addr, sizeof dst);
    sockgate::Decision d;
    if (!allowed("connect", dst, d)) return -1;
    st.direct.store(d.action == sockgate::Action::direct ? 1 : 0);
    if (d.action == sockgate::Action::direct) {
        int rc = r.connect(fd, addr, len);
        if (rc == 0 || errno == EINPROGRESS)
            st.last_conn.store(sockgate::pack_dest(dst.sin_addr.s_addr, dst.sin_port));
        return rc;
    }
    BlockingScope b(fd);
    sockaddr_in relay{};
    if (sockgate::relay_connect(fd, dst, d.serverlist, &relay) < 0) return fail_errno();
    sockgate::report_decision("connect", dst, d, &relay);
    remember(relayed_peer, fd, dst);
    return 0;
}

__attribute__((visibility("default"))) int bind(int fd, const sockaddr* addr, socklen_t len) {
    const Real& r = system_calls();
    if (t_inside || !ipv4_stream(fd, addr, len)) return r.bind(fd, addr, len);
    Inside in;
    sockgate::ensure_init();
    sockaddr_in last = sockgate::unpack_dest(sockgate::socks_state.last_conn.load());
    sockgate::Decision d;
    if (!allowed("bind", last, d)) return -1;
    if (d.action == sockgate::Action::direct) return r.bind(fd, addr, len);
    BlockingScope b(fd);
    sockaddr_in where{};
    sockaddr_in relay{};
    if (sockgate::relay_bind(fd, last, d.serverlist, where, &relay) < 0) return fail_errno();
    sockgate::report_decision("bind", last, d, &relay);
    remember_relayed(fd, where);
    return 0;
}

__attribute__((visibility("default"))) int listen(int fd, int backlog) {
    const Real& r = system_calls();
    if (!t_inside && relayed_addr(fd, nullptr)) return 0;   // the relay listens
    return r.listen(fd, backlog);
}

__attribute__((visibility("default"))) int accept(int fd, sockaddr* addr, socklen_t* len) {
    return do_accept(fd, addr, len, 0);
}

__attribute__((visibility("default"))) int accept4(int fd, sockaddr* addr, socklen_t* len, int flags) {
    return do_accept(fd, addr, len, flags);
}

__attribute__((visibility("default"))) int getsockname(int fd, sockaddr* addr, socklen_t* len) {
    const Real& r = system_calls();
    sockaddr_in where{};
    if (t_inside || !relayed_addr(fd, &where)) return r.getsockname(fd, addr, len);
    copy_out(where, addr, len);
    return 0;
}

__attribute__((visibility("default"))) int getpeername(int fd, sockaddr* addr, socklen_t* len) {
    const Real& r = system_calls();
    sockaddr_in where{};
    if (t_inside || !look_up(relayed_peer, fd, &where)) return r.getpeername(fd, addr, len);
    copy_out(where, addr, len);
    return 0;
}

}  // extern "C"
