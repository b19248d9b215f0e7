// The ftp client's socket calls go through its own socket access layer
// (sock16): BSD error numbers, its error printer, its broken-connection
// event. Waits that an interrupt key must end poll the descriptors together
// with the signal thread's wake-up pipe.
#include "ftp/net.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/intr.h"
#include "ftp/socket16/sockets.h"
#include "ftp/tls.h"
#include "hostres/static_copy.h"
#include "sockgate/static_copy.h"
#include "platform/sys.h"

namespace {
std::atomic<bool> g_broken{false};

// The layer's event hook may run on a worker thread: only note it.
void note_broken() { g_broken.store(true); }

int sockaddr_len(const sockaddr_in&) { return static_cast<int>(sizeof(sockaddr_in)); }
}  // namespace

int net_startup() {
    // The hook goes in before the layer starts, so a break reported from the first call on is
    // noted.
    sock16::set_broken_connection_hook(note_broken);
    return sock16::sock_startup();
}

int net_socket() { return sock16::socket(AF_INET, SOCK_STREAM, 0); }

int net_socket_family(int family) { return sock16::socket(family, SOCK_STREAM, 0); }

int net_connect_any(int s, const sockaddr* to, socklen_t len) {
    return sock16::connect(s, to, static_cast<int>(len)) < 0 ? -1 : 0;
}

int net_bind_any(int s, const sockaddr* at, socklen_t len) {
    return sock16::bind(s, at, static_cast<int>(len)) < 0 ? -1 : 0;
}

int net_getsockname_any(int s, sockaddr_storage* at) {
    // The length goes in as the room available and may be overwritten by the call, so it needs a
    // variable of its own.
    int len = static_cast<int>(sizeof *at);
    return sock16::getsockname(s, reinterpret_cast<sockaddr*>(at), &len) < 0 ? -1 : 0;
}

int net_accept_any(int s, sockaddr_storage* from) {
    int len = static_cast<int>(sizeof *from);
    // Unlike the calls that reduce their result to 0 or -1, accept hands the layer's value back
    // unchanged, since it is the new descriptor.
    return sock16::accept(s, reinterpret_cast<sockaddr*>(from), &len);
}

int net_connect(int s, const sockaddr_in& to) {
    return sock16::connect(s, reinterpret_cast<const sockaddr*>(&to), sockaddr_len(to)) < 0 ? -1 : 0;
}

int net_bind(int s, const sockaddr_in& at) {
    return sock16::bind(s, reinterpret_cast<const sockaddr*>(&at), sockaddr_len(at)) < 0 ? -1 : 0;
}

int net_listen(int s, int backlog) { return sock16::listen(s, backlog) < 0 ? -1 : 0; }

int net_accept(int s, sockaddr_in* from) {
    int len = sockaddr_len(*from);
    return sock16::accept(s, reinterpret_cast<sockaddr*>(from), &len);
}

int net_getsockname(int s, sockaddr_in* at) {
    int len = sockaddr_len(*at);
    return sock16::getsockname(s, reinterpret_cast<sockaddr*>(at), &len) < 0 ? -1 : 0;
}

int net_rconnect(int s, const sockaddr_in& to) {
    return sockgate::Rconnect(s, reinterpret_cast<const sockaddr*>(&to), sockaddr_len(to)) < 0 ? -1 : 0;
}

int net_rbind(int s, const sockaddr_in& at) {
    return sockgate::Rbind(s, reinterpret_cast<const sockaddr*>(&at), sockaddr_len(at)) < 0 ? -1 : 0;
}

int net_rlisten(int s, int backlog) { return sockgate::Rlisten(s, backlog) < 0 ? -1 : 0; }

int net_raccept(int s, sockaddr_in* from) {
    int len = sockaddr_len(*from);
    return sockgate::Raccept(s, reinterpret_cast<sockaddr*>(from), &len);
}

int net_rgetsockname(int s, sockaddr_in* at) {
    int len = sockaddr_len(*at);
    return sockgate::Rgetsockname(s, reinterpret_cast<sockaddr*>(at), &len) < 0 ? -1 : 0;
}

bool net_last_direct() { return sockgate::last_was_direct(); }

// The results are copied into the caller's storage, so nothing returned here points into the
// lookup's own data. A name longer than namesize - 1 is cut, and addresses beyond max are dropped.
int net_rgethostbyname(const char* host, in_addr* addrs, int max, char* name, size_t namesize) {
    hostres::hostent* h = sockgate::Rgethostbyname(host);
    if (h == nullptr || h->h_addr_list == nullptr) return 0;
    std::snprintf(name, namesize, "%s", h->h_name != nullptr ? h->h_name : host);
    int n = 0;
    for (char** a = h->h_addr_list; *a != nullptr && n < max; ++a) {
        std::memcpy(&addrs[n++], *a, sizeof(in_addr));
    }
    return n;
}

uint16_t net_service_port(const char* name, const char* proto) {
    hostres::servent* sv = hostres::getservbyname(name, proto);
    // The value is masked to 16 bits without swapping its bytes, so it can go into sin_port as it
    // is.
    return sv != nullptr ? static_cast<uint16_t>(sv->s_port & 0xffff) : 0;
}

// Serves only options whose value is an int; one that takes a structure, such as SO_LINGER, cannot
// be set through it.
int net_setsockopt(int s, int level, int name, int value) {
    return sock16::setsockopt(s, level, name, &value, sizeof value) < 0 ? -1 : 0;
}

ssize_t net_send(int s, const void* buf, size_t len, int flags) {
    // Under TLS there is no urgent data: every byte goes in the stream.
    if (tls_protected(s)) return tls_send(s, buf, len);
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    // A buffer of 70000 bytes goes out in pieces of at most 32768, 32768 and 4464 bytes. If a
    // later piece fails the result is -1, although earlier ones were already sent, so the caller
    // cannot resume from the return value.
    while (done < len) {
        // The layer's length field is 16 bits wide.
        int chunk = static_cast<int>(std::min<size_t>(len - done, 32768));
        int r = sock16::send(s, p + done, chunk, flags);
        if (r < 0) return -1;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

void net_note_broken() { note_broken(); }

// Without TLS one call asks for at most 32768 bytes, however large the buffer is. A caller that
// needs an exact amount has to loop.
ssize_t net_recv(int s, void* buf, size_t len) {
    if (tls_protected(s)) return tls_recv(s, buf, len, 0, false);
    return sock16::recv(s, buf, static_cast<int>(std::min<size_t>(len, 32768)), 0);
}

int net_shutdown(int s, int how) { return sock16::shutdown(s, how) < 0 ? -1 : 0; }

int net_close(int s) {
    if (s < 0) return 0;
    // The TLS state goes while s still names this connection; once closed, the number can be given
    // to a new socket.
    tls_close(s);
    return sock16::sock_close(s) < 0 ? -1 : 0;
}

bool net_is_protected(int s) { return tls_protected(s); }

int net_errno() { return sock16::tcperrno(); }

void net_perror(const char* text) {
    // Normal output is flushed first, so that the error text appears after what was printed before
    // it.
    std::fflush(stdout);
    sock16::perror(text);
}

void net_perror_errno(const char* text, int linux_errno) {
    std::fflush(stdout);
    sock16::perror_number(text, sock16::bsd_errno_from_linux(linux_errno));
}

// Watches at most two descriptors: negative entries are skipped, and the third slot of p is kept
// for the wake-up pipe. The pipe sits behind the k sockets, so the loops over k never count it.
int net_wait(const int* fds, int n, int timeout_ms, bool interruptible) {
    pollfd p[3];
    int k = 0;
    for (int i = 0; i < n && k < 2; ++i) {
        if (fds[i] >= 0) p[k++] = pollfd{fds[i], POLLIN, 0};
    }
    int ifd = interruptible ? intr_fd() : -1;
    if (ifd >= 0) p[k] = pollfd{ifd, POLLIN, 0};
    int total = k + (ifd >= 0 ? 1 : 0);
    // Bytes TLS already decrypted leave the socket with nothing to read.
    int pending = 0;
    for (int i = 0; i < k; ++i) {
        if (tls_pending(p[i].fd)) ++pending;
    }
    // Returns without polling, because a poll could sleep although decrypted data is ready. Only
    // descriptors with such bytes are counted here.
    if (pending > 0) return pending;
    for (;;) {
        // Catches a key noted before the wait began, and is repeated after poll for one that
        // arrived during it.
        if (interruptible && intr_pending()) return -2;
        int r = ntk::sys_ops.poll(p, static_cast<nfds_t>(total), timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // Stored in the layer's BSD numbering, so net_errno can report this failure like that
            // of a socket call.
            sock16::set_tcperrno(sock16::bsd_errno_from_linux(errno));
            return -1;
        }
        if (interruptible && intr_pending()) return -2;
        int ready = 0;
        for (int i = 0; i < k; ++i) {
            // Any event counts, not just POLLIN: a hang-up or error also makes the descriptor
            // ready, and the caller's next read then meets it.
            if (p[i].revents != 0) ++ready;
        }
        // poll's own count includes the pipe, so r can be 1 with ready 0. Returning that 0 would
        // look like a time-out.
        if (r > 0 && ready == 0) continue;  // only the wake-up pipe
        return ready;
    }
}

bool net_take_broken() {
    (void)sock16::take_broken_connection();
    // Reading and clearing are one atomic step, so a break noted by another thread in between is
    // not lost. Each noted state is reported once, and several breaks before the call give a
    // single true.
    return g_broken.exchange(false);
}
