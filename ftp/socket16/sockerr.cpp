// BSD error numbers of the layer: translation from Linux errno, the per-
// thread number, and the texts perror() prints.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/socket16/sockets.h"
#include "platform/bsd_errno.h"

namespace sock16 {

namespace {

thread_local int tcp_errno = 0;

constexpr int kSockFirst = 35;
constexpr int kSockLast = 66;

// The Linux errno meaning BSD number n, 0 when there is none.
int linux_errno_from_bsd(int n) { return ntk::bsd_errno::to_linux(n); }

}  // namespace

int bsd_errno_from_linux(int e) { return ntk::bsd_errno::from_linux(e); }

const char* bsd_strerror(int n) {
    if (n >= kSockFirst && n <= kSockLast) return ntk::bsd_errno::kText[n];
    int e = linux_errno_from_bsd(n);
    if (e != 0) return std::strerror(e);
    thread_local char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", n);
    return unknown;
}

int tcperrno() { return tcp_errno; }
void set_tcperrno(int n) { tcp_errno = n; }

void perror(const char* text) { perror_number(text, tcp_errno); }

void perror_number(const char* text, int n) {
    const char* prefix = text ? text : "";
    const char* sep = *prefix ? ": " : "";
    // Every text ends its line, the socket range's too: left open, the next
    // prompt would follow on the same line.
    std::fprintf(stderr, "%s%s%s\n", prefix, sep, bsd_strerror(n));
    std::fflush(stderr);
}

}  // namespace sock16
