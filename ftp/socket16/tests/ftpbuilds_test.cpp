// The resolver and the SOCKS client against real peers, compiled once for
// ftp's builds over its socket layer and once for the shared libraries
// (build_under_test.h): the same cases pass in both, and the differences
// the ftp build is meant to have (process-wide results, BSD error numbers,
// a hosts-file miss setting HOST_NOT_FOUND) are checked where they show.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ftp/socket16/tests/build_under_test.h"
#include "sockgate/tests/sg_env.h"
#include "testing/skip.h"

// Suite names carry the build (FtpBuild..., SharedBuild...), so the two
// programs' cases stay apart in ctest.
#define BT_CAT2(a, b) a##b
#define BT_CAT(a, b) BT_CAT2(a, b)
#define SUITE(name) BT_CAT(BT_SUITE_PREFIX, name)

namespace {

using sgtest::inet;
using sgtest::sa;
using sgtest::TempDir;

std::string addr_text(const char* a) {
    char buf[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, a, buf, sizeof buf);
    return buf;
}

std::vector<std::string> addresses(const hostres::hostent* h) {
    std::vector<std::string> v;
    for (char** p = h ? h->h_addr_list : nullptr; p && *p; ++p) v.push_back(addr_text(*p));
    return v;
}

bool send_all(int s, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = bt::send(s, data.data() + done, static_cast<int>(data.size() - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string recv_n(int s, size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        int k = bt::recv(s, buf, static_cast<int>(std::min(sizeof buf, n - out.size())));
        if (k <= 0) break;
        out.append(buf, static_cast<size_t>(k));
    }
    return out;
}

// --- resolver -------------------------------------------------------------------

struct SUITE(Resolver) : testing::Test {
    TempDir etc;
    void SetUp() override {
        setenv("ETC", etc.path.c_str(), 1);
        unsetenv("LOCALDOMAIN");
        unsetenv("HOSTALIASES");
        etc.write("hosts", "10.9.8.7 filehost alias1 # comment\n127.0.0.1 localhost\n");
        // Each case reads its own resolv file.
        _RES.options = hostres::RES_DEFAULT;
        _RES.retrans = 4;
        _RES.retry = 4;
        _RES.nscount = 1;
    }
};

TEST_F(SUITE(Resolver), HostsFileAndProcessWideResults) {
    hostres::hostent* h = bt::gethtbyname("alias1");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "filehost");
    EXPECT_EQ(addresses(h), std::vector<std::string>{"10.9.8.7"});

    // No match: the ftp build sets HOST_NOT_FOUND itself, the library
    // leaves the code as it was.
    H_ERRNO = 0;
    EXPECT_EQ(bt::gethtbyname("nosuchhost"), nullptr);
    EXPECT_EQ(H_ERRNO, bt::kHostsMissSetsErrno ? hostres::HOST_NOT_FOUND : 0);

    // The ftp build keeps one set of records for the whole process, so
    // another thread's lookup lands in the same entry; the library gives
    // each thread its own.
    hostres::hostent* mine = bt::gethtbyname("filehost");
    hostres::hostent* theirs = nullptr;
    std::thread t([&] { theirs = bt::gethtbyname("localhost"); });
    t.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(mine == theirs, bt::kProcessWide);
    EXPECT_STREQ(mine->h_name, bt::kProcessWide ? "localhost" : "filehost");
}

TEST_F(SUITE(Resolver), ServicesAndNetworks) {
    etc.write("services", "ftp 21/tcp\nsocks 1080,tcp\nbad 9 tcp\n");
    etc.write("networks", "loopback 127\n");
    hostres::servent* s = bt::getservbyname("ftp", "tcp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(s->s_port)), 21);
    s = bt::getservbyname("socks", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(s->s_port)), 1080);
    EXPECT_EQ(bt::getservbyname("bad", nullptr), nullptr);
    hostres::netent* n = bt::getnetbyname("loopback");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->n_net, 127u);
}

// A name server that never answers: timed out (60, or 10060 in the
// library's numbering).
TEST_F(SUITE(Resolver), SilentServerTimesOut) {
    // A UDP socket bound on loopback that reads nothing.
    int quiet = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = inet("127.0.0.1", 0);
    ASSERT_EQ(::bind(quiet, sa(at), sizeof at), 0);
    socklen_t l = sizeof at;
    getsockname(quiet, reinterpret_cast<sockaddr*>(&at), &l);
    etc.write("resolv", "nameserver 127.0.0.1\n");
    ASSERT_EQ(bt::res_init(), 0);
    _RES.nsaddr_list[0] = at;  // the quiet port instead of 53
    _RES.retrans = 1;
    _RES.retry = 1;
    uint8_t query[512], answer[512];
    int n = bt::res_mkquery("x.test.example", query, sizeof query);
    ASSERT_GT(n, 0);
    EXPECT_EQ(bt::res_send(query, n, answer, sizeof answer), -1);
    EXPECT_EQ(bt::error(), bt::kErrBase + 60);
    ::close(quiet);
}

// Against nsd on a private loopback address, port 53.
struct SUITE(Dns) : SUITE(Resolver) {
    static inline TempDir* work = nullptr;
    static inline long pid = 0;
    static inline std::string addr;
    static void SetUpTestSuite() {
        if (geteuid() != 0 || access("/usr/sbin/nsd", X_OK) != 0) return;
        const unsigned p = static_cast<unsigned>(getpid());
        addr = "127.53." + std::to_string(p / 250 % 250 + 1) + "." + std::to_string(p % 250 + 1);
        work = new TempDir;
        const std::string cmd = "sh " + std::string(NTKIT_PEERS) + "/dns_nsd.sh " + addr + " " + work->path;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%ld", &pid) != 1) pid = 0;
            pclose(p);
        }
    }
    static void TearDownTestSuite() {
        if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
        delete work;
    }
    void SetUp() override {
        if (pid <= 0) NTK_SKIP_MISSING("needs root and nsd: the resolver speaks to port 53 on loopback");
        SUITE(Resolver)::SetUp();
        etc.write("resolv", "domain test.example\nnameserver " + addr + "\n");
    }
};

TEST_F(SUITE(Dns), Lookups) {
    struct Row {
        const char* name;
        std::vector<std::string> want;
    };
    const Row rows[] = {
        {"single.test.example", {"10.1.0.1"}},
        {"single", {"10.1.0.1"}},  // default domain appended
        {"multi.test.example", {"10.2.0.1", "10.2.0.2", "10.2.0.3"}},
        {"alias.test.example", {"10.2.0.1", "10.2.0.2", "10.2.0.3"}},  // CNAME chain
        {"web.sub.test.example", {"10.3.0.1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hostres::hostent* h = bt::gethostbyname(row.name);
        ASSERT_NE(h, nullptr) << "h_errno " << H_ERRNO;
        auto got = addresses(h);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, row.want);
    }
    H_ERRNO = 0;
    EXPECT_EQ(bt::gethostbyname("absent.test.example"), nullptr);
    EXPECT_EQ(H_ERRNO, hostres::HOST_NOT_FOUND);
    // DNS says NO_DATA, then the hosts file is searched; in the ftp build
    // a miss there sets HOST_NOT_FOUND over what DNS left.
    H_ERRNO = 0;
    EXPECT_EQ(bt::gethostbyname("nodata.test.example"), nullptr);
    EXPECT_EQ(H_ERRNO, bt::kHostsMissSetsErrno ? hostres::HOST_NOT_FOUND : hostres::NO_DATA);
    // ... and a hosts entry still answers when DNS has nothing.
    hostres::hostent* f = bt::gethostbyname("filehost");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(addresses(f), std::vector<std::string>{"10.9.8.7"});

    in_addr a{};
    inet_pton(AF_INET, "10.1.0.1", &a);
    hostres::hostent* r = bt::gethostbyaddr(reinterpret_cast<const char*>(&a), 4, AF_INET);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->h_name, "single.test.example");
}

// 40 addresses do not fit a 512-byte datagram: the truncated answer is
// asked again over a stream.
TEST_F(SUITE(Dns), TruncatedAnswerRetriedOverStream) {
    hostres::hostent* h = bt::gethostbyname("big.test.example");
    ASSERT_NE(h, nullptr) << "h_errno " << H_ERRNO;
    EXPECT_GE(addresses(h).size(), 30u);
    EXPECT_EQ(bt::open_sockets(), 0);  // every resolver socket closed
}

// --- SOCKS ------------------------------------------------------------------------

struct SUITE(Socks) : testing::Test {
    static inline TempDir* work = nullptr;
    static inline int relay_port = 0, echo_port = 0;
    static inline long relay_pid = 0, echo_pid = 0;
    TempDir etc;
    sockaddr_in echo{};
    std::vector<int> fds;

    static void SetUpTestSuite() {
        if (access("/usr/sbin/danted", X_OK) != 0) return;
        work = new TempDir;
        auto d = sgtest::launch("dante.py " + work->path);
        auto e = sgtest::launch("echo_server.py 127.0.0.2");
        if (d.size() == 2) relay_port = static_cast<int>(d[0]), relay_pid = d[1];
        if (e.size() == 2) echo_port = static_cast<int>(e[0]), echo_pid = e[1];
    }
    static void TearDownTestSuite() {
        sgtest::stop(relay_pid);
        sgtest::stop(echo_pid);
        delete work;
    }
    void SetUp() override {
        if (!relay_port || !echo_port) NTK_SKIP_MISSING("danted (dante-server) or the echo server did not start");
        sgtest::set_socks_env(etc, relay_port, nullptr);
        echo = inet("127.0.0.2", echo_port);
    }
    void TearDown() override {
        for (int s : fds) bt::close(s);
    }
    void rules(const std::string& text) { etc.write("socks.cfg", text); }
    int tcp() {
        int s = bt::tcp();
        fds.push_back(s);
        return s;
    }
    // Relay log lines naming the echo server.
    static int relayed() {
        std::string log = work->read("danted.log");
        std::string needle = "127.0.0.2." + std::to_string(echo_port);
        int n = 0;
        for (size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
        return n;
    }
    static int wait_for_log(int above) {
        for (int i = 0; i < 100 && relayed() <= above; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return relayed();
    }
};

TEST_F(SUITE(Socks), RelayedConnectCarriesData) {
    rules("sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed();
    int s = tcp();
    ASSERT_EQ(sockgate::Rconnect(s, sa(echo), sizeof echo), 0) << bt::error();
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 1);
    std::thread writer([&] { EXPECT_TRUE(send_all(s, data)); });
    EXPECT_TRUE(recv_n(s, data.size()) == data);
    writer.join();
    sockaddr_in peer{};
    socklen_t pl = sizeof peer;
    getpeername(s, reinterpret_cast<sockaddr*>(&peer), &pl);
    EXPECT_EQ(ntohs(peer.sin_port), relay_port);
    EXPECT_GT(wait_for_log(before), before);
}

TEST_F(SUITE(Socks), DirectAndDenyRules) {
    rules("direct 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int before = relayed();
    int s = tcp();
    ASSERT_EQ(sockgate::Rconnect(s, sa(echo), sizeof echo), 0);
    EXPECT_TRUE(send_all(s, "ping"));
    EXPECT_EQ(recv_n(s, 4), "ping");
    sockaddr_in peer{};
    socklen_t pl = sizeof peer;
    getpeername(s, reinterpret_cast<sockaddr*>(&peer), &pl);
    EXPECT_EQ(ntohs(peer.sin_port), echo_port);

    rules("deny 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int d = tcp();
    EXPECT_EQ(sockgate::Rconnect(d, sa(echo), sizeof echo), -1);
    EXPECT_EQ(bt::error(), bt::kErrBase + 61);
    EXPECT_EQ(relayed(), before);
}

TEST_F(SUITE(Socks), DeadRelayIsRefused) {
    // 127.0.0.3 has no relay listening: refused.
    rules("sockd @=127.0.0.3 0.0.0.0 0.0.0.0\n");
    int s = tcp();
    EXPECT_EQ(sockgate::Rconnect(s, sa(echo), sizeof echo), -1);
    EXPECT_EQ(bt::error(), bt::kErrBase + 61);
}

// The data connection of an FTP session: control by CONNECT, then BIND,
// the announced address, listen and accept through the relay.
TEST_F(SUITE(Socks), BindSequenceOfADataConnection) {
    rules("sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n");
    int ctl = tcp();
    ASSERT_EQ(sockgate::Rconnect(ctl, sa(echo), sizeof echo), 0);
    int data = tcp();
    sockaddr_in any = inet("0.0.0.0", 0);
    ASSERT_EQ(sockgate::Rbind(data, sa(any), sizeof any), 0) << bt::error();
    sockaddr_in announced{};
    int len = sizeof announced;
    ASSERT_EQ(sockgate::Rgetsockname(data, reinterpret_cast<sockaddr*>(&announced), &len), 0);
    EXPECT_EQ(announced.sin_addr.s_addr, inet_addr("127.0.0.1"));
    ASSERT_NE(announced.sin_port, 0);
    ASSERT_EQ(sockgate::Rlisten(data, 1), 0);

    // The "server" connects from the echo server's address to the relay's
    // announced port.
    std::thread server([&] {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from = inet("127.0.0.2", 0);
        ::bind(c, sa(from), sizeof from);
        if (::connect(c, sa(announced), sizeof announced) == 0) {
            ::send(c, "LIST data", 9, MSG_NOSIGNAL);
            char ack[3];
            ::recv(c, ack, 3, MSG_WAITALL);
        }
        ::close(c);
    });
    sockaddr_in peer{};
    int plen = sizeof peer;
    int a = sockgate::Raccept(data, reinterpret_cast<sockaddr*>(&peer), &plen);
    EXPECT_EQ(a, data);
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.2"));
    EXPECT_EQ(recv_n(a, 9), "LIST data");
    EXPECT_TRUE(send_all(a, "ack"));
    server.join();
}

}  // namespace
