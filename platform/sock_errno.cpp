// Linux errno <-> BSD errno, and the texts callers show for socket errors.
#include "platform/sock.h"

#include <array>
#include <cerrno>
#include <cstdio>

namespace sockcore {

namespace {

struct ErrnoPair {
    int bsd;
    int linux_errno;
};

// The 4.4BSD numbers 1..66 beside their Linux values. EAGAIN is BSD's
// EWOULDBLOCK (35); EOPNOTSUPP and ENOTSUP are one value on Linux.
constexpr ErrnoPair kErrnoTable[] = {
    {1, EPERM},         {2, ENOENT},          {3, ESRCH},            {4, EINTR},
    {5, EIO},           {6, ENXIO},           {7, E2BIG},            {8, ENOEXEC},
    {9, EBADF},         {10, ECHILD},         {11, EDEADLK},         {12, ENOMEM},
    {13, EACCES},       {14, EFAULT},         {15, ENOTBLK},         {16, EBUSY},
    {17, EEXIST},       {18, EXDEV},          {19, ENODEV},          {20, ENOTDIR},
    {21, EISDIR},       {22, EINVAL},         {23, ENFILE},          {24, EMFILE},
    {25, ENOTTY},       {26, ETXTBSY},        {27, EFBIG},           {28, ENOSPC},
    {29, ESPIPE},       {30, EROFS},          {31, EMLINK},          {32, EPIPE},
    {33, EDOM},         {34, ERANGE},         {35, EAGAIN},          {36, EINPROGRESS},
    {37, EALREADY},     {38, ENOTSOCK},       {39, EDESTADDRREQ},    {40, EMSGSIZE},
    {41, EPROTOTYPE},   {42, ENOPROTOOPT},    {43, EPROTONOSUPPORT}, {44, ESOCKTNOSUPPORT},
    {45, EOPNOTSUPP},   {46, EPFNOSUPPORT},   {47, EAFNOSUPPORT},    {48, EADDRINUSE},
    {49, EADDRNOTAVAIL}, {50, ENETDOWN},      {51, ENETUNREACH},     {52, ENETRESET},
    {53, ECONNABORTED}, {54, ECONNRESET},     {55, ENOBUFS},         {56, EISCONN},
    {57, ENOTCONN},     {58, ESHUTDOWN},      {59, ETOOMANYREFS},    {60, ETIMEDOUT},
    {61, ECONNREFUSED}, {62, ELOOP},          {63, ENAMETOOLONG},    {64, EHOSTDOWN},
    {65, EHOSTUNREACH}, {66, ENOTEMPTY},
};

// Texts by (error number - 10000); entries without a name show their index.
constexpr const char* kNamedTexts[101] = {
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

// The named rows must land on their numbers.
static_assert(kNamedTexts[1] && kNamedTexts[66] && !kNamedTexts[67] && !kNamedTexts[99] && kNamedTexts[100]);

// "0", "2", ... for the unnamed entries, built once.
struct NumberTexts {
    std::array<std::array<char, 4>, 101> text{};
    NumberTexts() {
        for (int i = 0; i < 101; ++i) std::snprintf(text[i].data(), text[i].size(), "%d", i);
    }
};

}  // namespace

int bsd_errno_from_linux(int linux_errno) {
    for (const ErrnoPair& p : kErrnoTable)
        if (p.linux_errno == linux_errno) return p.bsd;
    return 0;
}

int linux_errno_from_bsd(int bsd_errno) {
    for (const ErrnoPair& p : kErrnoTable)
        if (p.bsd == bsd_errno) return p.linux_errno;
    return 0;
}

const char* sock_strerror(int err) {
    static const NumberTexts numbers;
    // Numbers outside the table have no text of their own: show the number
    // rather than read past the table.
    thread_local char other[16];
    int index = err - 10000;
    if (index < 0 || index > 100) {
        std::snprintf(other, sizeof other, "%d", err);
        return other;
    }
    return kNamedTexts[index] ? kNamedTexts[index] : numbers.text[index].data();
}

}  // namespace sockcore
