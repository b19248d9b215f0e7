// The Happy Eyeballs connect over real loopback sockets: a listener that
// accepts, a closed port that refuses, and a listener whose full queue
// drops every further connection request (a blackhole).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/connect_list.h"
#include "platform/sys.h"

namespace {

using ntk::ConnectStatus;
using ntk::ConnectTarget;

// Fills in a loopback address ready for bind or connect. Any family other than AF_INET is treated
// as IPv6. The port comes in host order, and len is the size of the family's own sockaddr, not of
// the larger storage that holds it.
ConnectTarget target(int family, uint16_t port) {
    ConnectTarget t{};
    if (family == AF_INET) {
        auto* s = reinterpret_cast<sockaddr_in*>(&t.addr);
        s->sin_family = AF_INET;
        s->sin_port = htons(port);
        s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        t.len = sizeof *s;
    } else {
        auto* s = reinterpret_cast<sockaddr_in6*>(&t.addr);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(port);
        s->sin6_addr = in6addr_loopback;
        t.len = sizeof *s;
    }
    return t;
}

// Needed after a bind to port 0, where the kernel picks the number. Returns it in host order, so
// it can go straight back into target().
uint16_t port_of(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&a)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
}

// A listener on loopback of the family; with blackhole, its queue is filled
// so that later SYNs are dropped and connects hang.
struct Listener {
    int fd = -1;
    // Kept open for the listener's lifetime, since these connections are what occupy its queue.
    std::vector<int> fillers;
    uint16_t port = 0;
    Listener(int family, bool blackhole) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ConnectTarget t = target(family, 0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&t.addr), t.len);
        ::listen(fd, blackhole ? 0 : 8);
        port = port_of(fd);
        if (!blackhole) return;
        t = target(family, port);
        // Nothing ever accepts, and Linux lets a backlog of 0 hold one finished connection, so
        // three attempts are more than enough to fill it. They are non-blocking because the
        // surplus ones would otherwise hang the constructor.
        for (int i = 0; i < 3; ++i) {
            const int f = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(f, reinterpret_cast<sockaddr*>(&t.addr), t.len);
            fillers.push_back(f);
        }
        ::usleep(50000);
    }
    ~Listener() {
        for (int f : fillers) ::close(f);
        ::close(fd);
    }
};

// A port nothing listens on.
uint16_t closed_port(int family) {
    // The port number is copied out before the destructor closes the socket, after which connects
    // to it are refused. Both tests call this after making their listeners, because one bound
    // later to port 0 could be given the same number.
    Listener l(family, false);
    return l.port;
}

int t_open(int family, int* err) {
    // The socket is left blocking, so t_connect waits inside the system call until there is an
    // answer or t_abort wakes it.
    const int s = ntk::sys_ops.socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) *err = errno;
    return s;
}
// Turns the -1 and errno convention into a plain result: 0 for connected, otherwise the error
// number.
int t_connect(int fd, const sockaddr* to, socklen_t len) { return ntk::sys_ops.connect(fd, to, len) == 0 ? 0 : errno; }
// Shuts down without closing: the blocked connect wakes, while the descriptor number stays taken
// and cannot be reused under it until t_close.
void t_abort(int fd) { ntk::sys_ops.shutdown(fd, SHUT_RDWR); }
void t_close(int fd) { ntk::sys_ops.close(fd); }

// The ctx behind the callbacks. cancel is atomic because a test thread sets it while connect_list
// is running; the vectors are read only after that call returns.
struct Seen {
    std::vector<int> errors;
    std::vector<bool> more;
    std::atomic<bool> cancel{false};
};
bool t_cancelled(void* ctx) { return static_cast<Seen*>(ctx)->cancel.load(); }
void t_failed(void* ctx, const ConnectTarget&, int err, bool more) {
    static_cast<Seen*>(ctx)->errors.push_back(err);
    static_cast<Seen*>(ctx)->more.push_back(more);
}

ntk::ConnectOps ops_for(Seen* seen) { return {t_open, t_connect, t_abort, t_close, t_cancelled, t_failed, seen}; }

size_t open_fds() {
    // The count also takes in the dot entries and the descriptor opendir itself uses. That surplus
    // is the same on each call, so only comparisons between two counts mean anything.
    size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// Waits (up to 5 s) until the process holds at most `n` descriptors.
bool fds_back_to(size_t n) {
    // Polls because a losing attempt may close its socket only after connect_list has returned.
    for (int i = 0; i < 500; ++i) {
        if (open_fds() <= n) return true;
        ::usleep(10000);
    }
    return false;
}

TEST(ConnectList, FirstAnsweringAddressWins) {
    Listener good4(AF_INET, false), good6(AF_INET6, false), hole6(AF_INET6, true), hole4(AF_INET, true);
    const uint16_t refused4 = closed_port(AF_INET);
    const struct {
        const char* what;
        std::vector<ConnectTarget> list;
        size_t winner;
        std::vector<int> told;  // errors reported before the win
    } cases[] = {
        {"IPv6 blackholed, IPv4 answers", {target(AF_INET6, hole6.port), target(AF_INET, good4.port)}, 1, {}},
        {"IPv4 blackholed, IPv6 answers", {target(AF_INET, hole4.port), target(AF_INET6, good6.port)}, 1, {}},
        {"first refuses, the next at once", {target(AF_INET, refused4), target(AF_INET6, good6.port)}, 1,
         {ECONNREFUSED}},
        {"the first answers", {target(AF_INET6, good6.port), target(AF_INET, hole4.port)}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken after the listeners and their fillers exist, so they count in both figures and
        // only sockets left by this case can raise the second.
        const size_t before = open_fds();
        Seen seen;
        const ntk::ConnectResult r = ntk::connect_list(c.list.data(), c.list.size(), ops_for(&seen), 10000);
        ASSERT_EQ(r.status, ConnectStatus::connected);
        EXPECT_EQ(r.index, c.winner);
        // A blackholed loser is not reported as an error; only the refused address is, with
        // ECONNREFUSED.
        EXPECT_EQ(seen.errors, c.told);
        // Connected to the winner's port.
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        ASSERT_EQ(::getpeername(r.fd, reinterpret_cast<sockaddr*>(&peer), &len), 0);
        // Each list holds one address per family, so the family alone tells which entry was
        // reached.
        EXPECT_EQ(peer.ss_family, c.list[c.winner].addr.ss_family);
        ::close(r.fd);
        // The losing attempt was woken and closed its socket.
        EXPECT_TRUE(fds_back_to(before)) << open_fds() << " descriptors, " << before << " before";
    }
}

TEST(ConnectList, EndsOnFailureTimeLimitOrCancel) {
    Listener hole4(AF_INET, true), hole6(AF_INET6, true);
    const uint16_t refused4 = closed_port(AF_INET), refused6 = closed_port(AF_INET6);
    const std::vector<ConnectTarget> refused{target(AF_INET, refused4), target(AF_INET6, refused6)};
    const std::vector<ConnectTarget> holes{target(AF_INET6, hole6.port), target(AF_INET, hole4.port)};
    const size_t before = open_fds();

    Seen seen;
    ntk::ConnectResult r = ntk::connect_list(refused.data(), refused.size(), ops_for(&seen), 10000);
    EXPECT_EQ(r.status, ConnectStatus::failed);
    EXPECT_EQ(r.error, ECONNREFUSED);
    EXPECT_EQ(seen.errors, (std::vector<int>{ECONNREFUSED, ECONNREFUSED}));
    // The flag says whether another address is still to come: true for the first refusal, false
    // for the last.
    EXPECT_EQ(seen.more, (std::vector<bool>{true, false}));

    Seen timed;
    // Neither address ever answers, so only the time limit can end this call.
    r = ntk::connect_list(holes.data(), holes.size(), ops_for(&timed), 600);
    EXPECT_EQ(r.status, ConnectStatus::timed_out);
    EXPECT_EQ(r.fd, -1);

    Seen cancelled;
    // Sets the flag while both attempts hang, so the call has to notice it through t_cancelled.
    // The lambda holds cancelled by reference, hence the join before the results are checked.
    std::thread press([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        cancelled.cancel = true;
    });
    r = ntk::connect_list(holes.data(), holes.size(), ops_for(&cancelled), 0);
    press.join();
    EXPECT_EQ(r.status, ConnectStatus::cancelled);
    // Attempts dropped by a cancel are not passed to t_failed as failures.
    EXPECT_TRUE(cancelled.errors.empty());
    // The count dates from before all three calls, so this one check covers the sockets of the
    // refused, timed-out and cancelled runs.
    EXPECT_TRUE(fds_back_to(before)) << open_fds() << " descriptors, " << before << " before";
}

TEST(ConnectList, FamiliesAlternateFromTheFirst) {
    // The ports only tell the entries apart. Indexes 0 to 2 are IPv6 and 3 to 4 IPv4, so taking
    // turns gives 0, 3, 1, 4, and the leftover IPv6 entry 2 comes last.
    const std::vector<ConnectTarget> list{target(AF_INET6, 1), target(AF_INET6, 2), target(AF_INET6, 3),
                                          target(AF_INET, 4), target(AF_INET, 5)};
    size_t order[5];
    ntk::interleave_families(list.data(), list.size(), order);
    EXPECT_EQ(std::vector<size_t>(order, order + 5), (std::vector<size_t>{0, 3, 1, 4, 2}));
    const std::vector<ConnectTarget> v4first{target(AF_INET, 1), target(AF_INET6, 2), target(AF_INET6, 3)};
    ntk::interleave_families(v4first.data(), v4first.size(), order);
    // Only three entries are compared, as the rest of order still holds values from the first
    // call. With a single IPv4 address in front, alternating leaves the list as it was.
    EXPECT_EQ(std::vector<size_t>(order, order + 3), (std::vector<size_t>{0, 1, 2}));
}

}  // namespace
