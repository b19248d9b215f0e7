// BSD error numbers of the layer: translation from Linux errno, the per-
// thread number, and the texts perror() prints.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ftp/socket16/sockets.h"

namespace sock16 {

namespace {

thread_local int tcp_errno = 0;

struct ErrMap {
    int linux_errno;
    int bsd_errno;
};

// 1..34 are the same on both systems except 11 (Linux EAGAIN, BSD
// EDEADLK). The socket errors 35..66 are numbered differently.
constexpr ErrMap kErrMap[] = {
    {EAGAIN, 35},          {EDEADLK, 11},         {EINPROGRESS, 36},  {EALREADY, 37},
    {ENOTSOCK, 38},        {EDESTADDRREQ, 39},    {EMSGSIZE, 40},     {EPROTOTYPE, 41},
    {ENOPROTOOPT, 42},     {EPROTONOSUPPORT, 43}, {ESOCKTNOSUPPORT, 44}, {EOPNOTSUPP, 45},
    {EPFNOSUPPORT, 46},    {EAFNOSUPPORT, 47},    {EADDRINUSE, 48},   {EADDRNOTAVAIL, 49},
    {ENETDOWN, 50},        {ENETUNREACH, 51},     {ENETRESET, 52},    {ECONNABORTED, 53},
    {ECONNRESET, 54},      {ENOBUFS, 55},         {EISCONN, 56},      {ENOTCONN, 57},
    {ESHUTDOWN, 58},       {ETOOMANYREFS, 59},    {ETIMEDOUT, 60},    {ECONNREFUSED, 61},
    {ELOOP, 62},           {ENAMETOOLONG, 63},    {EHOSTDOWN, 64},    {EHOSTUNREACH, 65},
    {ENOTEMPTY, 66},
    // 4.4BSD numbers above the socket range.
    {EUSERS, 68},          {EDQUOT, 69},          {ESTALE, 70},       {EREMOTE, 71},
    {ENOLCK, 77},          {ENOSYS, 78},
    // accept(2) may report a protocol error on a connection that died in
    // the queue; BSD reports that as an aborted connection.
    {EPROTO, 53},
};

// Texts for 35..66, in order.
constexpr const char* kSockText[] = {
    "Operation would block",
    "Operation now in progress",
    "Operation already in progress",
    "Socket operation on non-socket",
    "Destination address required",
    "Message too long",
    "Protocol wrong type for socket",
    "Protocol not available",
    "Protocol not supported",
    "Socket type not supported",
    "Operation not supported on socket",
    "Protocol family not supported",
    "Address family not supported by protocol family",
    "Address already in use",
    "Can't assign requested address",
    "Network is down",
    "Network is unreachable",
    "Network dropped connection on reset",
    "Software caused connection abort",
    "Connection reset by peer",
    "No buffer space available",
    "Socket is already connected",
    "Socket is not connected",
    "Can't send after socket shutdown",
    "Too many references: can't splice",
    "Connection timed out",
    "Connection refused",
    "Too many levels of symbolic links",
    "File name too long",
    "Host is down",
    "No route to host",
    "Directory not empty",
};
constexpr int kSockFirst = 35;
constexpr int kSockLast = 66;
static_assert(sizeof kSockText / sizeof kSockText[0] == kSockLast - kSockFirst + 1);

// The Linux errno meaning BSD number n, 0 when there is none.
int linux_errno_from_bsd(int n) {
    if (n >= 1 && n <= 34) return n == 11 ? EDEADLK : n;
    for (const auto& m : kErrMap)
        if (m.bsd_errno == n && m.linux_errno != EPROTO) return m.linux_errno;
    return 0;
}

}  // namespace

int bsd_errno_from_linux(int e) {
    if (e == 0) return 0;
    for (const auto& m : kErrMap)
        if (m.linux_errno == e) return m.bsd_errno;
    if (e >= 1 && e <= 34) return e;
    return 5;  // EIO: better than a number that means something else
}

const char* bsd_strerror(int n) {
    if (n >= kSockFirst && n <= kSockLast) return kSockText[n - kSockFirst];
    int e = linux_errno_from_bsd(n);
    if (e != 0) return std::strerror(e);
    thread_local char unknown[32];
    std::snprintf(unknown, sizeof unknown, "Unknown error %d", n);
    return unknown;
}

int tcperrno() { return tcp_errno; }
void set_tcperrno(int n) { tcp_errno = n; }

void perror(const char* text) {
    int n = tcp_errno;
    const char* prefix = text ? text : "";
    const char* sep = *prefix ? ": " : "";
    if (n >= kSockFirst && n <= kSockLast)
        std::fprintf(stderr, "%s%s%s ", prefix, sep, kSockText[n - kSockFirst]);
    else
        std::fprintf(stderr, "%s%s%s\n", prefix, sep, bsd_strerror(n));
    std::fflush(stderr);
}

}  // namespace sock16
