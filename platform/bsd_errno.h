// Linux errno <-> 4.4BSD error numbers: one table for both socket layers.
// The host socket service reports 10000 + n, ftp's socket layer n itself.
#pragma once

#include <cerrno>
#include <cstdio>

namespace ntk::bsd_errno {

struct Row {
    int bsd;
    int linux_errno;
    bool both_ways;  // false: Linux-only cause reported under a BSD number
};

// 1..66 are 4.4BSD's numbers (EAGAIN is BSD's EWOULDBLOCK, 35; Linux has
// one value for EOPNOTSUPP and ENOTSUP); 68..78 the ones above the socket
// range with a Linux counterpart.
inline constexpr Row kTable[] = {
    {1, EPERM, true},           {2, ENOENT, true},          {3, ESRCH, true},
    {4, EINTR, true},           {5, EIO, true},             {6, ENXIO, true},
    {7, E2BIG, true},           {8, ENOEXEC, true},         {9, EBADF, true},
    {10, ECHILD, true},         {11, EDEADLK, true},        {12, ENOMEM, true},
    {13, EACCES, true},         {14, EFAULT, true},         {15, ENOTBLK, true},
    {16, EBUSY, true},          {17, EEXIST, true},         {18, EXDEV, true},
    {19, ENODEV, true},         {20, ENOTDIR, true},        {21, EISDIR, true},
    {22, EINVAL, true},         {23, ENFILE, true},         {24, EMFILE, true},
    {25, ENOTTY, true},         {26, ETXTBSY, true},        {27, EFBIG, true},
    {28, ENOSPC, true},         {29, ESPIPE, true},         {30, EROFS, true},
    {31, EMLINK, true},         {32, EPIPE, true},          {33, EDOM, true},
    {34, ERANGE, true},         {35, EAGAIN, true},         {36, EINPROGRESS, true},
    {37, EALREADY, true},       {38, ENOTSOCK, true},       {39, EDESTADDRREQ, true},
    {40, EMSGSIZE, true},       {41, EPROTOTYPE, true},     {42, ENOPROTOOPT, true},
    {43, EPROTONOSUPPORT, true}, {44, ESOCKTNOSUPPORT, true}, {45, EOPNOTSUPP, true},
    {46, EPFNOSUPPORT, true},   {47, EAFNOSUPPORT, true},   {48, EADDRINUSE, true},
    {49, EADDRNOTAVAIL, true},  {50, ENETDOWN, true},       {51, ENETUNREACH, true},
    {52, ENETRESET, true},      {53, ECONNABORTED, true},   {54, ECONNRESET, true},
    {55, ENOBUFS, true},        {56, EISCONN, true},        {57, ENOTCONN, true},
    {58, ESHUTDOWN, true},      {59, ETOOMANYREFS, true},   {60, ETIMEDOUT, true},
    {61, ECONNREFUSED, true},   {62, ELOOP, true},          {63, ENAMETOOLONG, true},
    {64, EHOSTDOWN, true},      {65, EHOSTUNREACH, true},   {66, ENOTEMPTY, true},
    {68, EUSERS, true},         {69, EDQUOT, true},         {70, ESTALE, true},
    {71, EREMOTE, true},        {77, ENOLCK, true},         {78, ENOSYS, true},
    // accept(2) reports a connection that died in the queue as EPROTO;
    // BSD calls that an aborted connection.
    {53, EPROTO, false},
    // "Machine is not on the network", "out of streams resources", "timer
    // expired": the nearest socket errors.
    {50, ENONET, false},        {55, ENOSR, false},         {60, ETIME, false},
};

// What an errno without a row is reported as.
inline constexpr int kUnmapped = 5;  // EIO

// BSD number of a Linux errno: 0 for 0, EIO when the table has no row.
constexpr int from_linux(int linux_errno) {
    if (linux_errno == 0) return 0;
    for (const Row& r : kTable)
        if (r.linux_errno == linux_errno) return r.bsd;
    return kUnmapped;
}

// Linux errno of a BSD number; 0 when there is none.
constexpr int to_linux(int bsd) {
    for (const Row& r : kTable)
        if (r.both_ways && r.bsd == bsd) return r.linux_errno;
    return 0;
}

// The socket service's view: 10000 + the BSD number (0 stays 0).
constexpr int socket_error(int linux_errno) {
    const int n = from_linux(linux_errno);
    return n == 0 ? 0 : 10000 + n;
}

// Texts of the BSD numbers 0..100; null where the number has no name.
inline constexpr const char* kText[101] = {
    nullptr, "Not owner", nullptr, "No such process", "Interrupted system call", nullptr,
    "No such device or address", nullptr, nullptr, "Bad file number", nullptr, nullptr, nullptr,
    "Permission denied", "Bad address", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "Invalid argument", nullptr, "Too many open files", nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, "Broken pipe", nullptr, nullptr, "Operation would block",
    "Operation now in progress", "Operation already in progress", "Socket operation on non-socket",
    "Destination address required", "Message too long", "Protocol wrong type for socket",
    "Protocol not available", "Protocol not supported", "Socket type not supported",
    "Operation not supported on socket", "Protocol family not supported",
    "Address family not supported by protocol family", "Address already in use",
    "Can't assign requested address", "Network is down", "Network is unreachable",
    "Network dropped connection on reset", "Software caused connection abort",
    "Connection reset by peer", "No buffer space available", "Socket is already connected",
    "Socket is not connected", "Can't send after socket shutdown",
    "Too many references: can't splice", "Connection timed out", "Connection refused",
    "Too many levels of symbolic links", "File name too long", "Host is down",
    "No route to host", "Directory not empty",
    // 67..99 have no name.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,
    "Vemna Error",
};

// Text of a socket error number (10000 + the BSD number): its name, else
// the BSD number (the number itself outside 10000..10100) written into buf.
inline const char* socket_error_text(int err, char (&buf)[16]) {
    const int index = err - 10000;
    const bool in_table = index >= 0 && index <= 100;
    if (in_table && kText[index]) return kText[index];
    std::snprintf(buf, sizeof buf, "%d", in_table ? index : err);
    return buf;
}

// The named rows must land on their numbers.
static_assert(kText[1] && kText[66] && !kText[67] && !kText[99] && kText[100]);
// Every row both ways comes back to itself.
static_assert([] {
    for (const Row& r : kTable)
        if (r.both_ways && (from_linux(r.linux_errno) != r.bsd || to_linux(r.bsd) != r.linux_errno))
            return false;
    return true;
}());

}  // namespace ntk::bsd_errno
