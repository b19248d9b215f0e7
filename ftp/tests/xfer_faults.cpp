// Faults injected through the system-call table into the data paths (the
// kernel fast path and the ring, each direction; a converted receive, and
// a binary transfer over a transport of its own as TLS brings, each on the
// main thread alone and through the ring's worker), over a TCP connection
// on 127.0.0.1: a signal (EINTR), a socket not ready (EAGAIN) and short
// transfers must not change a byte; a full disk, a broken connection and
// other failures must end the transfer with the right reason, with the
// bytes counted being the bytes that went.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ftp/dbcs/dbcs.h"
#include "ftp/net.h"
#include "ftp/transfer.h"
#include "platform/sys.h"

namespace {
enum class Path { Fast, Ring, Converted, ConvertedWorker, Transport, TransportWorker };
enum class Side { Net, Local };   // the data connection, or the local file
enum class Kind { Eintr, Eagain, Short, Fail };

struct Injection {
    Side side;
    Kind kind;
    int err;  // Fail: the errno returned
};

// The transfer's descriptors and what to do to their calls. The first two
// calls on the chosen side pass, so that the fault comes mid-transfer.
struct Faults {
    Injection inj{};
    int sock = -1;
    int file = -1;
    std::atomic<int> calls{0};
    std::atomic<int> fired{0};
    pthread_t main_thread{};
    std::atomic<int> off_main{0};  // calls on the transfer's descriptors by another thread
} g;

constexpr int PASS_FIRST = 2;
constexpr size_t SHORT = 1000;

Side side_of(int fd) { return fd == g.sock ? Side::Net : Side::Local; }

// -1 (errno set): fail this call; 0: go on (len may have been cut).
int decide(int fd, size_t& len) {
    if ((fd == g.sock || fd == g.file) && !pthread_equal(pthread_self(), g.main_thread)) ++g.off_main;
    if ((fd != g.sock && fd != g.file) || side_of(fd) != g.inj.side) return 0;
    int k = ++g.calls;
    if (g.inj.kind == Kind::Short) {
        // Every other call comes short.
        if (k % 2 == 0 && len > SHORT) len = SHORT;
        return 0;
    }
    if (k <= PASS_FIRST) return 0;
    // EINTR and EAGAIN once; a failure on every call from then on.
    if (g.inj.kind != Kind::Fail && g.fired.load() > 0) return 0;
    ++g.fired;
    errno = g.inj.kind == Kind::Eintr ? EINTR : g.inj.kind == Kind::Eagain ? EAGAIN : g.inj.err;
    return -1;
}

ssize_t f_read(int fd, void* b, size_t n) {
    if (decide(fd, n) < 0) return -1;
    return ntk::sys_ops_real.read(fd, b, n);
}
ssize_t f_write(int fd, const void* b, size_t n) {
    if (decide(fd, n) < 0) return -1;
    return ntk::sys_ops_real.write(fd, b, n);
}
// The gather calls come short by sending part of their first entry alone.
ssize_t f_writev(int fd, const iovec* iov, int cnt) {
    size_t n = iov[0].iov_len;
    if (decide(fd, n) < 0) return -1;
    if (n < iov[0].iov_len) return ntk::sys_ops_real.write(fd, iov[0].iov_base, n);
    return ntk::sys_ops_real.writev(fd, iov, cnt);
}
ssize_t f_sendmsg(int fd, const msghdr* m, int flags) {
    size_t n = m->msg_iov[0].iov_len;
    if (decide(fd, n) < 0) return -1;
    if (n < m->msg_iov[0].iov_len) return ntk::sys_ops_real.send(fd, m->msg_iov[0].iov_base, n, flags);
    return ntk::sys_ops_real.sendmsg(fd, m, flags);
}
ssize_t f_send(int fd, const void* b, size_t n, int flags) {
    if (decide(fd, n) < 0) return -1;
    return ntk::sys_ops_real.send(fd, b, n, flags);
}
ssize_t f_recv(int fd, void* b, size_t n, int flags) {
    if (decide(fd, n) < 0) return -1;
    return ntk::sys_ops_real.recv(fd, b, n, flags);
}
ssize_t f_sendfile(int out, int in, off_t* off, size_t n) {
    if (decide(out, n) < 0) return -1;
    return ntk::sys_ops_real.sendfile(out, in, off, n);
}
// Socket -> pipe is the network's side, pipe -> file the file's.
ssize_t f_splice(int in, loff_t* ioff, int out, loff_t* ooff, size_t n, unsigned flags) {
    if (decide(in == g.sock ? in : out, n) < 0) return -1;
    return ntk::sys_ops_real.splice(in, ioff, out, ooff, n, flags);
}

void install_faults() {
    ntk::sys_ops.read = f_read;
    ntk::sys_ops.write = f_write;
    ntk::sys_ops.writev = f_writev;
    ntk::sys_ops.sendmsg = f_sendmsg;
    ntk::sys_ops.send = f_send;
    ntk::sys_ops.recv = f_recv;
    ntk::sys_ops.sendfile = f_sendfile;
    ntk::sys_ops.splice = f_splice;
}

// A transport with framing of its own, as TLS is: the kernel may not move
// the file's bytes, and the engine reads and writes them itself. Its calls
// go through the system-call table, so the faults reach them.
ssize_t own_sendv(void*, int sock, iovec* iov, int cnt, bool, bool) {
    size_t done = 0;
    while (cnt > 0) {
        msghdr m{};
        m.msg_iov = iov;
        m.msg_iovlen = static_cast<size_t>(cnt);
        ssize_t r = ntk::sys_ops.sendmsg(sock, &m, MSG_NOSIGNAL);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) return -1;
        done += static_cast<size_t>(r);
        ntk::iov_advance(iov, cnt, static_cast<size_t>(r));
    }
    return static_cast<ssize_t>(done);
}
ssize_t own_recv(void*, int sock, void* buf, size_t len, bool) {
    // A record at a time, as a TLS read returns.
    return ntk::sys_ops.recv(sock, buf, std::min(len, size_t{16384}), 0);
}
const XferTransport own_transport{own_sendv, own_recv, false, 32768};

bool on_transport(Path p) { return p == Path::Transport || p == Path::TransportWorker; }

std::string random_bytes(size_t n) {
    std::mt19937 gen(23);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// A connected pair on 127.0.0.1: [0] the transfer's, [1] the peer's.
void tcp_pair(int fds[2]) {
    int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::listen(l, 1), 0);
    ASSERT_EQ(::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
    fds[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fds[0], reinterpret_cast<sockaddr*>(&a), len), 0);
    fds[1] = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(fds[1], 0);
    ::close(l);
}

struct Case {
    const char* name;
    XferDir dir;
    Injection inj;
    XferEnd end;
};

// What each direction's faults must come to.
const Case CASES[] = {
    {"put_net_eintr", XferDir::Send, {Side::Net, Kind::Eintr, 0}, XferEnd::Done},
    {"put_net_eagain", XferDir::Send, {Side::Net, Kind::Eagain, 0}, XferEnd::Done},
    {"put_net_short", XferDir::Send, {Side::Net, Kind::Short, 0}, XferEnd::Done},
    {"put_net_epipe", XferDir::Send, {Side::Net, Kind::Fail, EPIPE}, XferEnd::NetError},
    {"put_file_eintr", XferDir::Send, {Side::Local, Kind::Eintr, 0}, XferEnd::Done},
    {"put_file_eio", XferDir::Send, {Side::Local, Kind::Fail, EIO}, XferEnd::LocalError},
    {"get_net_eintr", XferDir::Recv, {Side::Net, Kind::Eintr, 0}, XferEnd::Done},
    {"get_net_eagain", XferDir::Recv, {Side::Net, Kind::Eagain, 0}, XferEnd::Done},
    {"get_net_reset", XferDir::Recv, {Side::Net, Kind::Fail, ECONNRESET}, XferEnd::NetError},
    {"get_file_eintr", XferDir::Recv, {Side::Local, Kind::Eintr, 0}, XferEnd::Done},
    {"get_file_short", XferDir::Recv, {Side::Local, Kind::Short, 0}, XferEnd::Done},
    {"get_file_enospc", XferDir::Recv, {Side::Local, Kind::Fail, ENOSPC}, XferEnd::DiskFull},
    {"get_file_edquot", XferDir::Recv, {Side::Local, Kind::Fail, EDQUOT}, XferEnd::DiskFull},
    {"get_file_epipe", XferDir::Recv, {Side::Local, Kind::Fail, EPIPE}, XferEnd::LocalError},
};

struct Param {
    Path path;
    Case c;
};

// Every case on both paths, but a put's file on the fast path: sendfile
// reads it inside the kernel, with no call of its own to fault.
std::vector<Param> params() {
    std::vector<Param> v;
    for (Path p : {Path::Fast, Path::Ring}) {
        for (const Case& c : CASES) {
            if (!(p == Path::Fast && c.dir == XferDir::Send && c.inj.side == Side::Local)) v.push_back({p, c});
        }
    }
    for (Path p : {Path::Converted, Path::ConvertedWorker})
        for (const Case& c : CASES)
            if (c.dir == XferDir::Recv) v.push_back({p, c});
    for (Path p : {Path::Transport, Path::TransportWorker})
        for (const Case& c : CASES) v.push_back({p, c});
    return v;
}

const char* path_name(Path p) {
    switch (p) {
    case Path::Fast: return "fast";
    case Path::Ring: return "ring";
    case Path::Converted: return "converted";
    case Path::ConvertedWorker: return "converted_worker";
    case Path::Transport: return "transport";
    case Path::TransportWorker: return "transport_worker";
    }
    return "?";
}

void PrintTo(const Param& p, std::ostream* os) { *os << path_name(p.path) << " " << p.c.name; }

// Text lines, which double-byte conversion leaves as they are.
std::string text_bytes(size_t n) {
    std::mt19937 gen(29);
    std::string s(n, '\0');
    for (char& c : s) c = gen() % 50 == 0 ? '\n' : static_cast<char>(0x20 + gen() % 0x5F);
    return s;
}

class XferFaults : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/xferfault.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        (void)net_take_broken();
    }
    void TearDown() override {
        ntk::sys_ops = ntk::sys_ops_real;
        xfer_settings.force_ring = false;
        xfer_settings.ring_worker_always = false;
        texttype = TT_NONE;
        g.sock = g.file = -1;
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    std::string dir_;
};

std::string file_bytes(const std::string& path) {
    std::string s;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char b[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, b, sizeof b)) > 0;) s.append(b, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
    return s;
}

TEST_P(XferFaults, EndsAsTheFaultSays) {
    const Path path = GetParam().path;
    const Case& c = GetParam().c;
    // Several ring blocks and fast-path calls, so a fault lands mid-file.
    const bool converted = path == Path::Converted || path == Path::ConvertedWorker;
    const std::string content = converted ? text_bytes(3 * 1048576 + 4321) : random_bytes(3 * 1048576 + 4321);
    const std::string local = dir_ + "/f.bin";
    int s[2];
    tcp_pair(s);
    if (c.dir == XferDir::Send) {
        int w = ::open(local.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(::write(w, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(w);
    }
    Transfer t;
    t.dir = c.dir;
    t.fd = c.dir == XferDir::Send ? ::open(local.c_str(), O_RDONLY | O_CLOEXEC)
                                  : ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(t.fd, 0);
    t.own_fd = true;
    t.regular = true;
    t.size = c.dir == XferDir::Send ? static_cast<int64_t>(content.size()) : -1;
    t.sock = s[0];
    xfer_settings.force_ring = path == Path::Ring;
    if (converted) {
        t.ascii = true;
        texttype = TT_EUC_JP;
        xfer_choose_stages(t);
        ASSERT_GT(t.nstages, 0);
        xfer_settings.ring_worker_always = path == Path::ConvertedWorker;
        EXPECT_EQ(xfer_inline_eligible(t), path == Path::Converted);
    }
    if (on_transport(path)) {
        t.net = &own_transport;
        xfer_settings.ring_worker_always = path == Path::TransportWorker;
        EXPECT_EQ(xfer_inline_eligible(t), path == Path::Transport);
    }
    g.inj = c.inj;
    g.sock = s[0];
    g.file = t.fd;
    g.calls = 0;
    g.fired = 0;
    g.main_thread = pthread_self();
    g.off_main = 0;

    // The peer: takes everything a put sends, or sends the whole file.
    std::string got;
    std::thread peer([&] {
        if (c.dir == XferDir::Send) {
            char b[65536];
            for (ssize_t n; (n = ::recv(s[1], b, sizeof b, 0)) > 0;) got.append(b, static_cast<size_t>(n));
        } else {
            size_t off = 0;
            while (off < content.size()) {
                ssize_t n = ::send(s[1], content.data() + off, content.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            ::shutdown(s[1], SHUT_WR);
            // Until the transfer is done with the socket.
            char b[16];
            while (::recv(s[1], b, sizeof b, 0) > 0) {
            }
        }
    });
    install_faults();
    xfer_pump(t);
    xfer_release(t);
    ntk::sys_ops = ntk::sys_ops_real;
    ::shutdown(s[0], SHUT_RDWR);
    peer.join();
    ::close(s[0]);
    ::close(s[1]);

    EXPECT_EQ(t.fast, path == Path::Fast);
    // A transfer on the main thread alone leaves no call to a worker.
    if (path == Path::Converted || path == Path::Transport) {
        EXPECT_EQ(g.off_main.load(), 0);
    } else if (path != Path::Fast) {
        EXPECT_GT(g.off_main.load(), 0);
    }
    EXPECT_EQ(t.end, c.end);
    EXPECT_GT(g.calls.load(), c.inj.kind == Kind::Short ? 1 : PASS_FIRST) << "the fault was never reached";
    if (c.inj.kind != Kind::Short) {
        EXPECT_GT(g.fired.load(), 0);
    }
    std::string moved = c.dir == XferDir::Send ? got : file_bytes(local);
    if (c.end == XferEnd::Done) {
        EXPECT_EQ(t.bytes, static_cast<int64_t>(content.size()));
        EXPECT_TRUE(moved == content) << moved.size() << " of " << content.size() << " bytes came, or others";
        return;
    }
    // Stopped mid-file: what was counted is what went, and it is the
    // file's beginning.
    EXPECT_GT(t.bytes, 0);
    EXPECT_LT(t.bytes, static_cast<int64_t>(content.size()));
    EXPECT_EQ(static_cast<int64_t>(moved.size()), t.bytes);
    EXPECT_TRUE(content.compare(0, moved.size(), moved) == 0);
    if (c.end == XferEnd::NetError) {
        EXPECT_EQ(t.seen.net_errno, c.inj.err);
    } else {
        EXPECT_EQ(t.seen.local_errno, c.inj.err);
    }
    // A broken data connection is the socket layer's broken-connection event too.
    EXPECT_EQ(net_take_broken(), c.inj.side == Side::Net && c.inj.err == EPIPE);
}

INSTANTIATE_TEST_SUITE_P(Paths, XferFaults, ::testing::ValuesIn(params()), [](const auto& info) {
    return std::string(path_name(info.param.path)) + "_" + info.param.c.name;
});
}  // namespace
