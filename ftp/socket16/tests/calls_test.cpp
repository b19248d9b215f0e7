// The BSD calls over the emulated driver, against real loopback sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "ftp/socket16/sockets.h"
#include "ftp/socket16/tests/fake_driver.h"

namespace {

// Takes the port in host byte order. Port 0 makes bind pick a free port, so callers that pass 0
// read the real one back with getsockname.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket on 127.0.0.1 at a free port (plain POSIX).
struct Listener {
    int fd = -1;
    sockaddr_in addr{};
    // The steps must stay in this order: bind picks the port, getsockname writes it into addr, and
    // only then does sa() give an address that a client can connect to. Failures use EXPECT
    // because gtest's ASSERT macros cannot be used in a constructor.
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        addr = loopback(0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t l = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &l);
        // The kernel completes up to this backlog of connections without an accept. That lets a
        // test connect first and accept afterwards on one thread.
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~Listener() { ::close(fd); }
    const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

// Returns once the kernel has completed the connection, before the test accepts it. The caller
// owns the socket and closes it with sock_close.
int connected_client(const Listener& l) {
    int s = sock16::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(s, 0);
    EXPECT_EQ(sock16::connect(s, l.sa(), sizeof l.addr), 0);
    return s;
}

// Closing with a zero linger time sends RST instead of FIN.
void reset_close(int fd) {
    // The first member turns lingering on, the second is the time in seconds. With the first at 0,
    // the time would be ignored and close would end the connection normally.
    linger lg{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(fd);
}

// Atomic because the layer calls the hook on whichever thread sent, which need not be the one
// reading the count.
std::atomic<int> hook_calls{0};
void count_hook() { ++hook_calls; }

TEST(SocketCalls, ConnectToClosedPortIsRefused) {
    sockaddr_in a;
    {
        Listener l;  // take a free port, then close it
        // The address has to outlive the listener, whose destructor closes the port at the end of
        // this block.
        a = l.addr;
    }
    int s = sock16::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(sock16::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), -1);
    // 61 is the BSD number for a refused connection; Linux's own errno for it is 111, so this also
    // shows that the number was translated.
    EXPECT_EQ(sock16::tcperrno(), 61);
    EXPECT_EQ(sock16::sock_close(s), 0);
}

TEST(SocketCalls, TransferAcceptAndNames) {
    Listener l;
    int s = connected_client(l);
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(sock16::send(s, "hello", 5, 0), 5);
    char buf[16] = {};
    ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 5);
    EXPECT_STREQ(buf, "hello");
    ASSERT_EQ(::send(peer, "ok", 2, 0), 2);
    EXPECT_EQ(sock16::recv(s, buf, sizeof buf, 0), 2);
    // Only two bytes are compared because buf still holds the tail of the first message: after
    // "ok" arrives over "hello" it reads "okllo".
    EXPECT_EQ(std::memcmp(buf, "ok", 2), 0);

    sockaddr_in me{};
    int len = sizeof me;
    // len goes in as the room available and comes back as the size of the address stored.
    ASSERT_EQ(sock16::getsockname(s, reinterpret_cast<sockaddr*>(&me), &len), 0);
    EXPECT_EQ(len, static_cast<int>(sizeof me));
    EXPECT_EQ(me.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // The layer's own listener and accept (a data connection).
    int ls = sock16::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = loopback(0);
    int on = 1;
    EXPECT_EQ(sock16::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    ASSERT_EQ(sock16::bind(ls, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    len = sizeof at;
    // bind was given port 0, so at is overwritten here with the port that the client below
    // connects to.
    ASSERT_EQ(sock16::getsockname(ls, reinterpret_cast<sockaddr*>(&at), &len), 0);
    ASSERT_EQ(sock16::listen(ls, 1), 0);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    sockaddr_in from{};
    len = sizeof from;
    int d = sock16::accept(ls, reinterpret_cast<sockaddr*>(&from), &len);
    ASSERT_GE(d, 0);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(sock16::is_tracked_socket(d));
    EXPECT_TRUE(sock16::is_tracked_socket(ls));
    EXPECT_EQ(sock16::shutdown(d, SHUT_WR), 0);
    EXPECT_EQ(::recv(c, buf, sizeof buf, 0), 0);  // FIN after shutdown
    EXPECT_EQ(sock16::sock_close(d), 0);
    EXPECT_FALSE(sock16::is_tracked_socket(d));
    // Closing again: the driver fails, the socket is still no longer listed.
    EXPECT_EQ(sock16::sock_close(d), -1);
    // 9 is the BSD number for a bad descriptor. Nothing is opened between the two closes, so the
    // number in d cannot have been reused for another socket.
    EXPECT_EQ(sock16::tcperrno(), 9);
    sock16::sock_close(ls);
    sock16::sock_close(s);
    ::close(c);
    ::close(peer);
}

TEST(SocketCalls, PeerResetThenBrokenPipeRaisesEventWithoutSigpipe) {
    // With SIGPIPE at its default a send without MSG_NOSIGNAL would kill
    // this test.
    signal(SIGPIPE, SIG_DFL);
    Listener l;
    int s = connected_client(l);
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    reset_close(peer);
    char buf[8];
    // Gives the RST time to arrive; without the wait, recv could run before the connection is
    // marked as reset.
    usleep(50000);
    // This recv collects the pending reset error. Once it has been reported, the send below finds
    // a connection that is merely closed and gets 32 instead of 54.
    EXPECT_EQ(sock16::recv(s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(sock16::tcperrno(), 54);
    EXPECT_FALSE(sock16::broken_connection_pending());

    hook_calls = 0;
    auto old = sock16::set_broken_connection_hook(count_hook);
    EXPECT_EQ(sock16::send(s, "x", 1, 0), -1);
    EXPECT_EQ(sock16::tcperrno(), 32);
    // The hook runs on the sending thread before send returns, so the count can be read without
    // waiting.
    EXPECT_EQ(hook_calls.load(), 1);
    EXPECT_TRUE(sock16::take_broken_connection());
    EXPECT_FALSE(sock16::take_broken_connection());  // taken once
    // The hook is process-wide, so the previous one is put back for the tests that follow.
    sock16::set_broken_connection_hook(old);
    sock16::sock_close(s);
}

// Here the send is the first call after the RST, so it collects the reset error itself and reports
// 54. Only error 32 raises the broken-connection event, so nothing is pending afterwards.
TEST(SocketCalls, SendToResetPeerReportsReset) {
    Listener l;
    int s = connected_client(l);
    int peer = ::accept(l.fd, nullptr, nullptr);
    reset_close(peer);
    usleep(50000);
    EXPECT_EQ(sock16::send(s, "x", 1, 0), -1);
    EXPECT_EQ(sock16::tcperrno(), 54);
    EXPECT_FALSE(sock16::take_broken_connection());
    sock16::sock_close(s);
}

// Pages the caller may not read or write: chkacc fails them with 22 and
// no request reaches the driver.
TEST(SocketCalls, BadBuffersAreRefusedBeforeAnyRequest) {
    const long ps = sysconf(_SC_PAGESIZE);
    // Three adjacent pages with different access let a single range start in one page and end in
    // the next.
    auto* area = static_cast<char*>(mmap(nullptr, 3 * ps, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    char* rw = area;
    char* ro = area + ps;
    char* none = area + 2 * ps;
    std::memset(rw, 'a', ps);
    ASSERT_EQ(mprotect(ro, ps, PROT_READ), 0);
    ASSERT_EQ(mprotect(none, ps, PROT_NONE), 0);

    EXPECT_TRUE(sock16::chkacc(rw, ps, true));
    EXPECT_TRUE(sock16::chkacc(ro, ps, false));
    EXPECT_FALSE(sock16::chkacc(ro, ps, true));
    EXPECT_FALSE(sock16::chkacc(none, 1, false));
    // With 4096-byte pages the range starts at offset 4088 and ends at 4104, so its last 8 bytes
    // lie in the read-only page.
    EXPECT_FALSE(sock16::chkacc(rw + ps - 8, 16, true));  // runs into read-only
    EXPECT_FALSE(sock16::chkacc(ro + ps - 8, 16, false));  // runs into no access
    EXPECT_FALSE(sock16::chkacc(nullptr, 4, false));
    EXPECT_TRUE(sock16::chkacc(nullptr, 0, true));
    EXPECT_EQ(rw[0], 'a');  // the writability check changed nothing
    EXPECT_EQ(rw[ps - 1], 'a');

    FakeDriver fake;
    // The lambdas capture nothing, so they convert to plain function pointers; the pages and the
    // page size are therefore passed as arguments.
    struct Row {
        const char* what;
        int (*call)(char* rw, char* ro, char* none, long ps);
    };
    const Row rows[] = {
        {"recv into read-only", [](char*, char* ro, char*, long ps) { return sock16::recv(3, ro, int(ps), 0); }},
        {"recv running past writable", [](char* rw, char*, char*, long ps) { return sock16::recv(3, rw, int(ps) + 1, 0); }},
        {"send from no access", [](char*, char*, char* none, long) { return sock16::send(3, none, 10, 0); }},
        {"sendto from no access", [](char*, char*, char* none, long) { return sock16::sendto(3, none, 10, 0, nullptr, 0); }},
        {"accept length read-only", [](char* rw, char* ro, char*, long) {
             *reinterpret_cast<int*>(rw) = 16;
             return sock16::accept(3, reinterpret_cast<sockaddr*>(rw + 64), reinterpret_cast<int*>(ro));
         }},
        {"accept address read-only", [](char* rw, char* ro, char*, long) {
             *reinterpret_cast<int*>(rw) = 16;
             // The length is valid and writable, 16 being the size of a sockaddr_in, so only the
             // address can cause the refusal.
             return sock16::accept(3, reinterpret_cast<sockaddr*>(ro), reinterpret_cast<int*>(rw));
         }},
        {"getsockname address no access", [](char* rw, char*, char* none, long) {
             *reinterpret_cast<int*>(rw) = 16;
             return sock16::getsockname(3, reinterpret_cast<sockaddr*>(none), reinterpret_cast<int*>(rw));
         }},
        {"getsockname without length", [](char* rw, char*, char*, long) {
             return sock16::getsockname(3, reinterpret_cast<sockaddr*>(rw), nullptr);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the number so that a 22 left by the previous row cannot satisfy the check below.
        sock16::set_tcperrno(0);
        EXPECT_EQ(row.call(rw, ro, none, ps), -1);
        EXPECT_EQ(sock16::tcperrno(), 22);
    }
    EXPECT_TRUE(FakeDriver::functions.empty());
    munmap(area, 3 * ps);
}

TEST(SocketCalls, LayerBuffersAreAccessibleUntilFreed) {
    const long ps = sysconf(_SC_PAGESIZE);
    auto* b = static_cast<char*>(sock16::alloc_buffer(16384));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % ps, 0u);
    b[0] = 'a';
    b[16383] = 'z';
    EXPECT_TRUE(sock16::chkacc(b, 16384, true));
    // The first of the two bytes is the buffer's last, the second is the first byte of the guard
    // page.
    EXPECT_FALSE(sock16::chkacc(b + 16383, 2, false));  // into the guard page

    Listener l;
    int s = connected_client(l);
    int peer = ::accept(l.fd, nullptr, nullptr);
    // The peer reads only after this returns, so all 16384 bytes have to fit into the kernel's
    // socket buffers.
    ASSERT_EQ(sock16::send(s, b, 16384, 0), 16384);
    // TCP may deliver the data in pieces; MSG_WAITALL keeps one call reading until all of it is
    // there.
    ASSERT_EQ(::recv(peer, b, 16384, MSG_WAITALL), 16384);
    EXPECT_EQ(b[16383], 'z');
    ::send(peer, "q", 1, 0);
    // 16284 is 16384 - 100, so the range ends exactly at the end of the buffer.
    EXPECT_EQ(sock16::recv(s, b + 100, 16284, 0), 1);
    EXPECT_EQ(b[100], 'q');

    sock16::free_buffer(b);
    EXPECT_FALSE(sock16::chkacc(b, 1, false));  // unmapped again
    // A freed buffer must no longer skip the kernel check, or this request would go out with an
    // unmapped address instead of failing with 22.
    EXPECT_EQ(sock16::recv(s, b, 1, 0), -1);
    EXPECT_EQ(sock16::tcperrno(), 22);
    sock16::sock_close(s);
    ::close(peer);
}

// Each call sends the request its function code names.
TEST(SocketCalls, FunctionCodesOfTheRequests) {
    FakeDriver fake;
    char buf[8] = {};
    sockaddr_in a = loopback(1);
    int len = sizeof a;
    int s = sock16::socket(AF_INET, SOCK_DGRAM, 0);
    sock16::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sock16::listen(s, 1);
    sock16::accept(s, reinterpret_cast<sockaddr*>(&a), &len);
    sock16::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sock16::sendto(s, buf, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sock16::send(s, buf, 1, 0);
    // Zero length and MSG_DONTWAIT keep the two receives from blocking; only the request matters
    // here, not its result.
    sock16::recvfrom(s, buf, 0, MSG_DONTWAIT, nullptr, nullptr);
    sock16::recv(s, buf, 0, MSG_DONTWAIT);
    sock16::shutdown(s, 2);
    sock16::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &len, sizeof len);
    // len served as accept's in-out length and as an option value, so it is set again before it
    // describes the size of a.
    len = sizeof a;
    sock16::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // select overwrites entries that are not ready, so it gets a copy and s stays usable for the
    // close.
    int ready[1] = {s};  // the driver marks it -1
    sock16::select(ready, 1, 0, 0, 0);
    sock16::sock_close(s);
    const std::vector<uint16_t> want = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46,
                                        0x48, 0x49, 0x51, 0x52, 0x54, 0x58, 0x56};
    EXPECT_EQ(FakeDriver::functions, want);
}

TEST(SocketCalls, SocketNumbersOutsideTheWordAreBad) {
    FakeDriver fake;
    char c = 0;
    // Cut to 16 bits, 65536 would become 0 and -1 would become 65535, both possible descriptors.
    // The range check must therefore come before the number is put into a packet.
    for (int s : {-1, -2, 65536}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sock16::sock_close(s), -1);  // never close(0)
        EXPECT_EQ(sock16::tcperrno(), 9);
        EXPECT_EQ(sock16::send(s, &c, 1, 0), -1);
        EXPECT_EQ(sock16::tcperrno(), 9);
    }
    EXPECT_TRUE(FakeDriver::functions.empty());
    // F_GETFD fails on a closed descriptor, so this shows that descriptor 0 survived the close of
    // 65536.
    EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST(SocketCalls, FailedRequestIsNetworkDown) {
    int s = sock16::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    FakeDriver fake;
    FakeDriver::fail_request = true;
    char c = 0;
    EXPECT_EQ(sock16::send(s, &c, 1, 0), -1);
    // 50 stands for a request that itself failed, as opposed to one carried out with an error in
    // its packet.
    EXPECT_EQ(sock16::tcperrno(), 50);
    FakeDriver::fail_request = false;
    sock16::sock_close(s);
    // A packet of the wrong size is refused by the driver itself.
    sock16::socket_request_close small{};
    // The close packet holds three 16-bit words, 6 bytes, while a send packet also carries a
    // pointer, so the sizes cannot match.
    EXPECT_NE(sock16::inet_emulated(sock16::INET_CATEGORY, sock16::FN_SEND, &small, sizeof small), 0);
    EXPECT_NE(sock16::inet_emulated(sock16::INET_CATEGORY, 0x47, &small, sizeof small), 0);
}

int no_device(const char*) { return -1; }

// Start-up is attempted once per process: the checks run in a freshly
// started copy of this program.
void startup_fails() {
    // The replacement must be in place before the first call into the layer, because that call
    // makes the single start-up attempt.
    sock16::open_device = no_device;
    if (sock16::socket(AF_INET, SOCK_STREAM, 0) != -1 || sock16::tcperrno() != 43) std::exit(1);
    // 0 here means only that start-up was already attempted, not that the device is open; the next
    // socket call still fails, now with 50 instead of 43.
    if (sock16::sock_startup() != 0) std::exit(2);  // already attempted
    if (sock16::socket(AF_INET, SOCK_STREAM, 0) != -1) std::exit(3);
    if (sock16::tcperrno() != 50) std::exit(4);  // the device never opened
    std::exit(0);
}

TEST(SocketCalls, StartupFailureGivesProtocolNotSupported) {
    // The threadsafe style runs the program anew for the child. A plain fork would inherit the
    // start-up already done by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startup_fails(), testing::ExitedWithCode(0), "");
}

// At process end every listed socket is shut down, even when another
// process still holds a copy of its descriptor.
TEST(SocketCalls, SocketsShutDownAtExit) {
    Listener l;
    int s = connected_client(l);
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    pid_t child = fork();
    // std::exit runs the registered exit handlers, which _exit would skip. Merely closing the
    // child's descriptor would send no FIN while the parent's copy is open.
    if (child == 0) std::exit(0);  // runs the layer's exit processing
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char c;
    // If no FIN comes, recv gives up after 5 seconds with -1 and the test fails instead of
    // hanging.
    timeval tv{5, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(::recv(peer, &c, 1, 0), 0);  // FIN: our own copy of s is still open
    // The child changed only its own copy of the list, so the parent still tracks s and has to
    // close it.
    EXPECT_TRUE(sock16::is_tracked_socket(s));
    sock16::sock_close(s);
    ::close(peer);
}

}  // namespace
