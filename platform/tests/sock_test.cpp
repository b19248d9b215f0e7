// The socket service against loopback peers, and its error translation.
#include "platform/sock.h"
#include "platform/sys.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace sockcore;

// Takes the port in host order and converts it. Port 0 asks the kernel to pick a free one when the
// address is bound.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

const sockaddr* sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// A listening socket on 127.0.0.1 with a kernel-chosen port.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        EXPECT_EQ(sockcore::bind(fd, sa(a), sizeof a), 0);
        EXPECT_EQ(sockcore::listen(fd, 4), 0);
        int len = sizeof a;
        // The address still holds port 0 after the bind. Reading it back from the socket is what
        // reveals the port that peers have to connect to.
        EXPECT_EQ(sockcore::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
    }
    ~Listener() { sock_close(fd); }
};

// A connected pair: client and the accepted server side.
struct Pair {
    // Declared first, so it is listening before the constructor body connects, and it is closed
    // after both ends of the connection.
    Listener l;
    int client = -1, server = -1;
    Pair() {
        client = sockcore::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(l.port);
        // The kernel completes the handshake for a listening socket before anyone accepts, so one
        // thread can connect and then accept without blocking itself.
        EXPECT_EQ(sockcore::connect(client, sa(a), sizeof a), 0) << sock_error();
        sockaddr_in peer{};
        int len = sizeof peer;
        server = sockcore::accept(l.fd, reinterpret_cast<sockaddr*>(&peer), &len);
        EXPECT_GE(server, 0);
        EXPECT_EQ(len, static_cast<int>(sizeof peer));
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
    }
    // A test that closes one end itself must set it to -1. Otherwise the number would be closed
    // twice, and by then it could belong to another descriptor.
    ~Pair() {
        if (client >= 0) sock_close(client);
        if (server >= 0) sock_close(server);
    }
};

class SockTest : public ::testing::Test {
protected:
    // Tests swap single entries of this global table. Restoring all of it keeps an injected
    // failure from reaching the next test.
    void TearDown() override { ntk::sys_ops = ntk::sys_ops_real; }
};

TEST_F(SockTest, DescriptorsAreCloseOnExec) {
    Pair p;
    EXPECT_TRUE(fcntl(p.client, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(p.server, F_GETFD) & FD_CLOEXEC);
}

TEST_F(SockTest, ConnectToClosedPortIsRefused) {
    uint16_t port;
    {
        Listener l;  // a port that was just free and is closed again
        port = l.port;
    }
    int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a = loopback(port);
    EXPECT_EQ(sockcore::connect(s, sa(a), sizeof a), -1);
    EXPECT_EQ(sock_error(), SOCK_ECONNREFUSED);
    EXPECT_STREQ(sock_strerror(sock_error()), "Connection refused");
    sock_close(s);
}

TEST_F(SockTest, PeerResetGives10054) {
    Pair p;
    linger lg{1, 0};  // close with RST
    ASSERT_EQ(sockcore::setsockopt(p.server, SOL_SOCKET, SO_LINGER, &lg, sizeof lg), 0);
    sock_close(p.server);
    p.server = -1;
    char buf[16];
    // The reset must show up as an error. A result of 0 would mean an orderly close.
    EXPECT_EQ(sockcore::recv(p.client, buf, sizeof buf, 0), -1);
    EXPECT_EQ(sock_error(), SOCK_ECONNRESET);
}

TEST_F(SockTest, SendAfterPeerClosedDoesNotRaiseSigpipe) {
    struct sigaction dfl{}, old{};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);  // a SIGPIPE would end this test program
    Pair p;
    sock_close(p.server);
    p.server = -1;
    int last = 0;
    // The first send may still succeed, because it only queues the byte. The peer's kernel answers
    // with a reset, and a later send then fails. Fifty tries bound the wait.
    for (int i = 0; i < 50 && last >= 0; ++i) last = sockcore::send(p.client, "x", 1, 0);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(sock_error() == SOCK_EPIPE || sock_error() == SOCK_ECONNRESET) << sock_error();
    sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(SockTest, DataAndOrderlyClose) {
    Pair p;
    EXPECT_EQ(sockcore::send(p.client, "hello", 5, 0), 5);
    char buf[16] = {};
    EXPECT_EQ(sockcore::recv(p.server, buf, sizeof buf, 0), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(sockcore::shutdown(p.client, 2), 0);
    // Shutting down ends the stream while the client's descriptor stays open. The server has
    // already read the five bytes, so its next read gives 0, the end of the data.
    EXPECT_EQ(sockcore::recv(p.server, buf, sizeof buf, 0), 0);
}

// EINTR injected once into each wrapped call.
int g_interrupts = 0;
// The counter goes up on each call, whether it fails or not. The first call fails before touching
// the socket, so no data is lost, and the second goes through to the real call.
ssize_t recv_interrupted(int fd, void* b, size_t n, int f) {
    if (g_interrupts++ == 0) { errno = EINTR; return -1; }
    return ntk::sys_ops_real.recv(fd, b, n, f);
}
ssize_t send_interrupted(int fd, const void* b, size_t n, int f) {
    if (g_interrupts++ == 0) { errno = EINTR; return -1; }
    return ntk::sys_ops_real.send(fd, b, n, f);
}
int poll_interrupted(pollfd* fds, nfds_t n, int t) {
    if (g_interrupts++ == 0) { errno = EINTR; return -1; }
    return ntk::sys_ops_real.poll(fds, n, t);
}
// A signal during a blocking connect: the kernel goes on connecting.
int connect_interrupted(int fd, const sockaddr* a, socklen_t l) {
    // The real connect runs first and its success is then reported as EINTR. A caller that simply
    // connected again would get EISCONN, so it has to find out how the running attempt ended
    // instead.
    int r = ntk::sys_ops_real.connect(fd, a, l);
    if (r == 0) { errno = EINTR; return -1; }
    return r;
}

TEST_F(SockTest, InterruptedCallsAreRetried) {
    Pair p;
    // Sent before the hook is installed, so that the data is there for the receive that follows.
    ASSERT_EQ(sockcore::send(p.client, "ab", 2, 0), 2);
    g_interrupts = 0;
    ntk::sys_ops.recv = recv_interrupted;
    char buf[4];
    EXPECT_EQ(sockcore::recv(p.server, buf, sizeof buf, 0), 2);
    // Two calls: the interrupted one and its repeat. One would mean that the error was not
    // injected, and more would mean needless repeats.
    EXPECT_EQ(g_interrupts, 2);

    g_interrupts = 0;
    ntk::sys_ops.send = send_interrupted;
    EXPECT_EQ(sockcore::send(p.server, "cd", 2, 0), 2);
    EXPECT_EQ(g_interrupts, 2);

    g_interrupts = 0;
    ntk::sys_ops.poll = poll_interrupted;
    int list[1] = {p.client};
    // The client is readable because of the "cd" sent to it in the step before, so the order of
    // these steps matters.
    EXPECT_EQ(sock_select_list(list, 1, 0, 0, 1000), 1);
    EXPECT_EQ(g_interrupts, 2);
}

TEST_F(SockTest, InterruptedConnectIsCompletedNotRepeated) {
    ntk::sys_ops.connect = connect_interrupted;
    Listener l;
    int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(l.port);
    EXPECT_EQ(sockcore::connect(s, sa(a), sizeof a), 0) << sock_error();
    sock_close(s);
}

TEST_F(SockTest, NonBlockingConnectReportsInProgressThenSoError) {
    uint16_t closed;
    { Listener gone; closed = gone.port; }
    int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ioctl_nonblocking(s, true), 0);
    sockaddr_in a = loopback(closed);
    ASSERT_EQ(sockcore::connect(s, sa(a), sizeof a), -1);
    // Loopback may refuse at once; otherwise the refusal is the pending error.
    if (sock_error() == SOCK_EINPROGRESS) {
        int list[1] = {s};
        // A refused connect also makes the socket ready for writing, so readiness alone does not
        // mean success. The option read next tells the two apart.
        EXPECT_EQ(sock_select_list(list, 0, 1, 0, 2000), 1);
        int err = 0, len = sizeof err;
        EXPECT_EQ(sockcore::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len), 0);
        // The option's value is expected in the service's own numbering, like the result of
        // sock_error(), and not as the Linux errno.
        EXPECT_EQ(err, SOCK_ECONNREFUSED);
    } else {
        EXPECT_EQ(sock_error(), SOCK_ECONNREFUSED);
    }
    sock_close(s);
}

TEST_F(SockTest, SelectReportsReadyAndTimesOut) {
    Pair p;
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(p.server, &rd);
    timeval tv{0, 20000};
    EXPECT_EQ(sockcore::select(p.server + 1, &rd, nullptr, nullptr, &tv), 0);
    // A time-out clears the sets, which is why they are filled again before the next call.
    EXPECT_FALSE(FD_ISSET(p.server, &rd));

    ASSERT_EQ(sockcore::send(p.client, "z", 1, 0), 1);
    FD_ZERO(&rd);
    FD_SET(p.server, &rd);
    FD_SET(p.client, &rd);
    fd_set wr;
    FD_ZERO(&wr);
    FD_SET(p.client, &wr);
    // Set again because select on Linux may overwrite the time with what was left of it.
    tv = {1, 0};
    // The descriptor count is deliberately larger than a set can hold and must be accepted. The
    // result counts ready entries over both sets: the server for reading and the client for
    // writing make 2.
    EXPECT_EQ(sockcore::select(FD_SETSIZE + 100, &rd, &wr, nullptr, &tv), 2);
    EXPECT_TRUE(FD_ISSET(p.server, &rd));
    EXPECT_FALSE(FD_ISSET(p.client, &rd));
    EXPECT_TRUE(FD_ISSET(p.client, &wr));

    int list[3] = {p.client, p.server, p.client};  // read, read, write
    // The byte was never received, so the server is still readable. Entries are judged by
    // position: the client fails as a reader and becomes -1, but keeps its number in the writer's
    // place.
    EXPECT_EQ(sock_select_list(list, 2, 1, 0, 0), 2);
    EXPECT_EQ(list[0], -1);
    EXPECT_EQ(list[1], p.server);
    EXPECT_EQ(list[2], p.client);
}

TEST_F(SockTest, ErrorsOnBadDescriptors) {
    char b;
    EXPECT_EQ(sockcore::recv(0x7FFF, &b, 1, 0), -1);
    EXPECT_EQ(sock_error(), SOCK_EBADF);
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // This descriptor is open but is no socket, which must give a different error from a number
    // that is not open at all.
    EXPECT_EQ(sockcore::recv(fd, &b, 1, 0), -1);
    EXPECT_EQ(sock_error(), SOCK_ENOTSOCK);
    ::close(fd);
    sock_set_error(SOCK_EISCONN);
    EXPECT_EQ(sock_error(), 10056);
}

TEST(SockErrno, TableTranslatesBothWays) {
    struct Row { int linux_errno, bsd; } rows[] = {
        {ECONNREFUSED, 61}, {ETIMEDOUT, 60}, {EINPROGRESS, 36}, {ECONNRESET, 54}, {ENOTSOCK, 38},
        {EISCONN, 56},      {EALREADY, 37},  {EFAULT, 14},      {EAGAIN, 35},     {EDEADLK, 11},
        {EPERM, 1},         {ENOTEMPTY, 66}, {EHOSTUNREACH, 65}, {EOPNOTSUPP, 45}, {ENAMETOOLONG, 63},
    };
    // These pairs must hold in both directions. EAGAIN, for example, becomes 35, and 35 becomes
    // EAGAIN again.
    for (const Row& r : rows) {
        EXPECT_EQ(bsd_errno_from_linux(r.linux_errno), r.bsd) << r.linux_errno;
        EXPECT_EQ(linux_errno_from_bsd(r.bsd), r.linux_errno) << r.bsd;
    }
    // Linux-only causes take the nearest BSD number, the rest EIO.
    EXPECT_EQ(bsd_errno_from_linux(EPROTO), 53);
    EXPECT_EQ(bsd_errno_from_linux(ENOMEDIUM), 5);
    // One past the last BSD number: there is no Linux value for it, and the answer is 0.
    EXPECT_EQ(linux_errno_from_bsd(67), 0);
    // Every BSD number 1..66 has exactly one Linux value that comes back.
    for (int b = 1; b <= 66; ++b) EXPECT_EQ(bsd_errno_from_linux(linux_errno_from_bsd(b)), b) << b;
}

TEST(SockErrno, ErrorTexts) {
    // Errors count from 10000. A number below 10100 without a text of its own gives the rest as
    // digits, so 10002 is "2" and 10099 is "99". Beyond 10100, or below zero, the whole number is
    // printed.
    struct Row { int err; const char* text; } rows[] = {
        {10000, "0"},
        {10001, "Not owner"},
        {10002, "2"},
        {10014, "Bad address"},
        {10035, "Operation would block"},
        {10047, "Address family not supported by protocol family"},
        {10049, "Can't assign requested address"},
        {10059, "Too many references: can't splice"},
        {10066, "Directory not empty"},
        {10067, "67"},
        {10099, "99"},
        {10100, "Vemna Error"},
        {10101, "10101"},
        {-1, "-1"},
    };
    for (const Row& r : rows) EXPECT_STREQ(sock_strerror(r.err), r.text) << r.err;
}

TEST(SockErrno, PerrorWritesTextAndError) {
    sock_set_error(SOCK_ETIMEDOUT);
    testing::internal::CaptureStderr();
    sock_perror("connect");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "connect: Connection timed out\n");
}

TEST(SockHost, HostIdIsAnAddressOfThisHost) {
    uint32_t id = sockcore::gethostid();
    EXPECT_TRUE(id == INADDR_LOOPBACK || (id >> 24) != 127) << id;
    // Binding to it succeeds only if an interface of this host has it.
    int s = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 rules out a clash with a port in use, so that a failing bind points to the address.
    sockaddr_in a = loopback(0);
    a.sin_addr.s_addr = htonl(id);
    EXPECT_EQ(sockcore::bind(s, sa(a), sizeof a), 0) << sock_error();
    sock_close(s);
}

TEST(SockErrno, ErrorIsPerThread) {
    sock_set_error(SOCK_ETIMEDOUT);
    int other = -1;
    std::thread t([&] {
        char b;
        sockcore::recv(0x7FFF, &b, 1, 0);
        other = sock_error();
    });
    t.join();
    // The thread's failure is seen in the thread itself, while the error set here before it
    // started is unchanged. The join makes the plain int readable without a race.
    EXPECT_EQ(other, SOCK_EBADF);
    EXPECT_EQ(sock_error(), SOCK_ETIMEDOUT);
}

}  // namespace
