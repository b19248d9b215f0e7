#include "ftp/net.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/intr.h"
#include "platform/sys.h"

namespace {
thread_local int t_errno = 0;
std::atomic<bool> g_broken{false};

int fail() {
    t_errno = errno;
    return -1;
}
}  // namespace

int net_socket() {
    int s = ntk::sys_ops.socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? fail() : s;
}

int net_connect(int s, const sockaddr_in& to) {
    int r = ntk::sys_ops.connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r < 0 && errno == EINTR) {
        // The connection goes on in the background; wait for its result.
        pollfd p{s, POLLOUT, 0};
        if (ntk::sys_retry([&] { return ntk::sys_ops.poll(&p, 1, -1); }) < 0) return fail();
        int err = 0;
        socklen_t len = sizeof err;
        ntk::sys_ops.getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            errno = err;
            return fail();
        }
        return 0;
    }
    return r < 0 ? fail() : 0;
}

int net_bind(int s, const sockaddr_in& at) {
    return ntk::sys_ops.bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0 ? fail() : 0;
}

int net_listen(int s, int backlog) { return ntk::sys_ops.listen(s, backlog) < 0 ? fail() : 0; }

int net_accept(int s, sockaddr_in* from) {
    socklen_t len = sizeof *from;
    int r = ntk::sys_retry(
        [&] { return ntk::sys_ops.accept(s, reinterpret_cast<sockaddr*>(from), &len); });
    if (r < 0) return fail();
    // accept4 is not in the table; set close-on-exec at once (single-threaded
    // with respect to exec: the shell is only started from the main thread).
    fcntl(r, F_SETFD, FD_CLOEXEC);
    return r;
}

int net_getsockname(int s, sockaddr_in* at) {
    socklen_t len = sizeof *at;
    return ntk::sys_ops.getsockname(s, reinterpret_cast<sockaddr*>(at), &len) < 0 ? fail() : 0;
}

int net_setsockopt(int s, int level, int name, int value) {
    return ntk::sys_ops.setsockopt(s, level, name, &value, sizeof value) < 0 ? fail() : 0;
}

ssize_t net_send(int s, const void* buf, size_t len, int flags) {
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        ssize_t r = ntk::sys_retry(
            [&] { return ntk::sys_ops.send(s, p + done, len - done, flags | MSG_NOSIGNAL); });
        if (r < 0) {
            if (errno == EPIPE || errno == ECONNRESET) g_broken.store(true);
            return fail();
        }
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

ssize_t net_recv(int s, void* buf, size_t len) {
    ssize_t r = ntk::sys_retry([&] { return ntk::sys_ops.recv(s, buf, len, 0); });
    return r < 0 ? fail() : r;
}

ssize_t net_recv_intr(int s, void* buf, size_t len) {
    for (;;) {
        if (intr_pending()) return -2;
        ssize_t r = ntk::sys_ops.recv(s, buf, len, 0);
        if (r >= 0) return r;
        if (errno != EINTR) return fail();
    }
}

int net_shutdown(int s, int how) { return ntk::sys_ops.shutdown(s, how) < 0 ? fail() : 0; }

int net_close(int s) { return s < 0 ? 0 : (ntk::sys_ops.close(s) < 0 ? fail() : 0); }

int net_errno() { return t_errno; }

void net_perror(const char* text) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", text, std::strerror(t_errno));
}

int net_wait(const int* fds, int n, int timeout_ms, bool interruptible) {
    pollfd p[3];
    int k = 0;
    for (int i = 0; i < n && k < 2; ++i) {
        if (fds[i] >= 0) p[k++] = pollfd{fds[i], POLLIN, 0};
    }
    int ifd = interruptible ? intr_fd() : -1;
    if (ifd >= 0) p[k] = pollfd{ifd, POLLIN, 0};
    int total = k + (ifd >= 0 ? 1 : 0);
    for (;;) {
        if (interruptible && intr_pending()) return -2;
        int r = ntk::sys_ops.poll(p, static_cast<nfds_t>(total), timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail();
        if (interruptible && intr_pending()) return -2;
        int ready = 0;
        for (int i = 0; i < k; ++i) {
            if (p[i].revents != 0) ++ready;
        }
        if (r > 0 && ready == 0) continue;  // only the wake-up pipe
        return ready;
    }
}

bool net_take_broken() { return g_broken.exchange(false); }
