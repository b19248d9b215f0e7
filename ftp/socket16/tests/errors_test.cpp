// Linux errno -> BSD number -> the text perror() prints.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "ftp/socket16/sockets.h"

namespace {

// Checks the number and text sides of ftp's socket error layer, and its clock. One table-driven
// test takes each Linux errno through the conversion, stores the result as the layer's current
// error and compares what perror writes to stderr with the whole expected line. Further tests
// cover a number that has no text, the separation of the stored error between threads, and the
// millisecond counter and time zone offset from gettimeofday. The stored error is the state that
// links the setter to perror, so it has to be set before each print.
struct ErrRow {
    const char* name;
    int linux_errno;
    int bsd;
    const char* printed;  // perror("ftp: connect") output
};

// The mapping is many to one: ECONNABORTED and EPROTO both become 53 and so print the same text.
// Each expected string holds the prefix, the colon and the newline, because the output is compared
// whole.
const ErrRow kRows[] = {
    {"EAGAIN", EAGAIN, 35, "ftp: connect: Operation would block\n"},
    {"EINPROGRESS", EINPROGRESS, 36, "ftp: connect: Operation now in progress\n"},
    {"EALREADY", EALREADY, 37, "ftp: connect: Operation already in progress\n"},
    {"ENOTSOCK", ENOTSOCK, 38, "ftp: connect: Socket operation on non-socket\n"},
    {"EDESTADDRREQ", EDESTADDRREQ, 39, "ftp: connect: Destination address required\n"},
    {"EMSGSIZE", EMSGSIZE, 40, "ftp: connect: Message too long\n"},
    {"EPROTOTYPE", EPROTOTYPE, 41, "ftp: connect: Protocol wrong type for socket\n"},
    {"ENOPROTOOPT", ENOPROTOOPT, 42, "ftp: connect: Protocol not available\n"},
    {"EPROTONOSUPPORT", EPROTONOSUPPORT, 43, "ftp: connect: Protocol not supported\n"},
    {"ESOCKTNOSUPPORT", ESOCKTNOSUPPORT, 44, "ftp: connect: Socket type not supported\n"},
    {"EOPNOTSUPP", EOPNOTSUPP, 45, "ftp: connect: Operation not supported on socket\n"},
    {"EPFNOSUPPORT", EPFNOSUPPORT, 46, "ftp: connect: Protocol family not supported\n"},
    {"EAFNOSUPPORT", EAFNOSUPPORT, 47, "ftp: connect: Address family not supported by protocol family\n"},
    {"EADDRINUSE", EADDRINUSE, 48, "ftp: connect: Address already in use\n"},
    {"EADDRNOTAVAIL", EADDRNOTAVAIL, 49, "ftp: connect: Can't assign requested address\n"},
    {"ENETDOWN", ENETDOWN, 50, "ftp: connect: Network is down\n"},
    {"ENETUNREACH", ENETUNREACH, 51, "ftp: connect: Network is unreachable\n"},
    {"ENETRESET", ENETRESET, 52, "ftp: connect: Network dropped connection on reset\n"},
    {"ECONNABORTED", ECONNABORTED, 53, "ftp: connect: Software caused connection abort\n"},
    {"ECONNRESET", ECONNRESET, 54, "ftp: connect: Connection reset by peer\n"},
    {"ENOBUFS", ENOBUFS, 55, "ftp: connect: No buffer space available\n"},
    {"EISCONN", EISCONN, 56, "ftp: connect: Socket is already connected\n"},
    {"ENOTCONN", ENOTCONN, 57, "ftp: connect: Socket is not connected\n"},
    {"ESHUTDOWN", ESHUTDOWN, 58, "ftp: connect: Can't send after socket shutdown\n"},
    {"ETOOMANYREFS", ETOOMANYREFS, 59, "ftp: connect: Too many references: can't splice\n"},
    {"ETIMEDOUT", ETIMEDOUT, 60, "ftp: connect: Connection timed out\n"},
    {"ECONNREFUSED", ECONNREFUSED, 61, "ftp: connect: Connection refused\n"},
    {"ELOOP", ELOOP, 62, "ftp: connect: Too many levels of symbolic links\n"},
    {"ENAMETOOLONG", ENAMETOOLONG, 63, "ftp: connect: File name too long\n"},
    {"EHOSTDOWN", EHOSTDOWN, 64, "ftp: connect: Host is down\n"},
    {"EHOSTUNREACH", EHOSTUNREACH, 65, "ftp: connect: No route to host\n"},
    {"ENOTEMPTY", ENOTEMPTY, 66, "ftp: connect: Directory not empty\n"},
    // Below the socket range the numbers agree, except 11; texts are the
    // C library's. Every message ends its line.
    {"EPIPE", EPIPE, 32, "ftp: connect: Broken pipe\n"},
    {"EINVAL", EINVAL, 22, "ftp: connect: Invalid argument\n"},
    {"EINTR", EINTR, 4, "ftp: connect: Interrupted system call\n"},
    {"EDEADLK", EDEADLK, 11, "ftp: connect: Resource deadlock avoided\n"},
    {"ENOSYS", ENOSYS, 78, "ftp: connect: Function not implemented\n"},
    {"EPROTO", EPROTO, 53, "ftp: connect: Software caused connection abort\n"},
    {"ENOMEDIUM (no BSD number)", ENOMEDIUM, 5, "ftp: connect: Input/output error\n"},
};

TEST(SocketErrors, LinuxErrnoToBsdNumberToText) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        int bsd = sock16::bsd_errno_from_linux(row.linux_errno);
        EXPECT_EQ(bsd, row.bsd);
        // perror takes only the prefix and finds the number in the stored error, so the converted
        // value has to be stored first.
        sock16::set_tcperrno(bsd);
        // Capture starts anew for each row and ends when the text is fetched, so one row's output
        // cannot run into the next.
        testing::internal::CaptureStderr();
        sock16::perror("ftp: connect");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.printed);
    }
    // Zero, meaning no error, has to stay zero and not fall into the number used for unmapped
    // errors.
    EXPECT_EQ(sock16::bsd_errno_from_linux(0), 0);
}

// A number without a text still prints a full line that carries the number itself, here 200.
TEST(SocketErrors, NumberOutsideEveryTableIsUnknown) {
    sock16::set_tcperrno(200);
    testing::internal::CaptureStderr();
    sock16::perror("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x: Unknown error 200\n");
}

// The main thread stores 61 and the second stores 54. With one shared number the last check would
// read 54.
TEST(SocketErrors, ErrorNumberIsPerThread) {
    sock16::set_tcperrno(61);
    int other = -1;
    std::thread t([&] {
        sock16::set_tcperrno(54);
        other = sock16::tcperrno();
    });
    // The join makes the write to other visible here and guarantees that the second store has
    // already happened.
    t.join();
    EXPECT_EQ(other, 54);
    EXPECT_EQ(sock16::tcperrno(), 61);
}

TEST(SocketClock, MillisecondCounterAndZone) {
    timeval a{}, b{};
    ASSERT_EQ(sock16::gettimeofday(&a, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(sock16::gettimeofday(&b, nullptr), 0);
    // The seconds field stays zero; the whole count is carried in tv_usec.
    EXPECT_EQ(a.tv_sec, 0);
    EXPECT_EQ(b.tv_sec, 0);
    // Milliseconds, not microseconds: 30 ms of sleep is at least 30 units
    // and far less than 30000.
    EXPECT_GE(b.tv_usec - a.tv_usec, 30);
    // The wide limit leaves room for a slow machine, yet a microsecond counter would show about
    // 30000 and fail.
    EXPECT_LT(b.tv_usec - a.tv_usec, 5000);

    setenv("TZ", "EST5", 1);
    // tzset makes the C library take up the changed TZ before the zone is asked for.
    tzset();
    short zone = 0;
    sock16::gettimeofday(nullptr, &zone);
    // The zone is in minutes west of UTC: EST5 is five hours west, 5 * 60 = 300.
    EXPECT_EQ(zone, 300);
    setenv("TZ", "JST-9", 1);
    tzset();
    sock16::gettimeofday(nullptr, &zone);
    // East of UTC is negative: JST-9 gives -9 * 60 = -540, which fits the signed short.
    EXPECT_EQ(zone, -540);
}

}  // namespace
