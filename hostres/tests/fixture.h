// Test helpers: private ETC directories and loopback DNS peers.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hostres/hostres.h"
#include "platform/sys.h"

namespace hostres_test {

inline std::string source_dir() {
    const char* s = std::getenv("NTKIT_SOURCE_DIR");
    return s != nullptr ? s : NTKIT_SOURCE_DIR_DEFAULT;
}

// Every test program starts with ETC at a directory that does not exist,
// so that no lookup can read this machine's resolver configuration.
inline const bool etc_guard = (::setenv("ETC", "/nonexistent/hostres-test-etc", 1), true);

// A private directory, removed with its contents.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/hostres_test.XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// Points ETC at a fixture directory for the life of the object and resets
// the resolver record to its initial values.
struct EtcScope {
    TempDir dir;
    explicit EtcScope(const std::string& resolv = "") {
        ::setenv("ETC", dir.path.c_str(), 1);
        ::unsetenv("LOCALDOMAIN");
        ::unsetenv("HOSTALIASES");
        if (!resolv.empty()) dir.write("resolv", resolv);
        reset_res();
    }
    // Never back to an unset ETC: a later lookup would read this machine's
    // own resolver configuration.
    // A newer scope that took over ETC keeps it.
    ~EtcScope() {
        const char* now = std::getenv("ETC");
        if (now != nullptr && dir.path == now) ::setenv("ETC", "/nonexistent/hostres-test-etc", 1);
    }
    static void reset_res() {
        _RES.retrans = 4;
        _RES.retry = 4;
        _RES.options = hostres::RES_DEFAULT;
        _RES.nscount = 1;
    }
};

// Loopback addresses private to this test process (127.0.0.0/8 only).
struct LoopbackAddr {
    std::string main, alt;
    LoopbackAddr() : LoopbackAddr(53) {}
    explicit LoopbackAddr(int net) {
        const unsigned p = static_cast<unsigned>(::getpid());
        const std::string tail = std::to_string(p / 250 % 250 + 1) + "." + std::to_string(p % 250 + 1);
        main = "127." + std::to_string(net) + "." + tail;
        alt = "127." + std::to_string(net + 1) + "." + tail;
    }
};

// A server started by a launcher script that prints the server's pid once
// the server is ready. Killed by pid when the object goes.
struct Peer {
    pid_t pid = -1;
    explicit Peer(const std::string& command) {
        if (FILE* p = ::popen(command.c_str(), "r")) {
            long v = -1;
            if (std::fscanf(p, "%ld", &v) == 1) pid = static_cast<pid_t>(v);
            ::pclose(p);
        }
    }
    // Waits a little for the server to go, so that its port is free again.
    ~Peer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) ::usleep(20000);
    }
    bool ok() const { return pid > 0; }
};

// The addresses the resolver's stream sockets are connected to, in order,
// recorded through the system-call table while the object lives.
struct StreamConnects {
    static inline std::vector<std::string> seen;
    StreamConnects() {
        seen.clear();
        ntk::sys_ops.connect = record;
    }
    ~StreamConnects() { ntk::sys_ops.connect = ntk::sys_ops_real.connect; }
    static int record(int fd, const sockaddr* to, socklen_t len) {
        int type = 0;
        socklen_t tl = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) == 0 && type == SOCK_STREAM) {
            char buf[INET_ADDRSTRLEN];
            seen.emplace_back(::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(to)->sin_addr, buf, sizeof buf));
        }
        return ntk::sys_ops_real.connect(fd, to, len);
    }
};

inline bool is_root() { return ::geteuid() == 0; }

// A suite with one nsd serving the test zones on 127.Net.x.y for all its
// tests; each test gets a fresh ETC directory naming that server.
template <int Net>
class NsdSuite : public ::testing::Test {
protected:
    static inline LoopbackAddr addr{Net};
    static inline std::unique_ptr<TempDir> dir;
    static inline std::unique_ptr<Peer> server;
    std::unique_ptr<EtcScope> etc;

    static void SetUpTestSuite() {
        if (!is_root()) return;
        dir = std::make_unique<TempDir>();
        server = std::make_unique<Peer>(source_dir() + "/testing/peers/dns_nsd.sh " + addr.main + " " +
                                        dir->path.string() + "/nsd");
    }
    static void TearDownTestSuite() {
        server.reset();
        dir.reset();
    }
    // Call from SetUp after HOSTRES_NEED_ROOT.
    void use_server(const std::string& more_resolv = "") {
        ASSERT_TRUE(server && server->ok()) << "nsd did not start";
        etc = std::make_unique<EtcScope>("nameserver " + addr.main + "\n" + more_resolv);
        ASSERT_EQ(RES_INIT(), 0);
    }
};

#define HOSTRES_NEED_ROOT()                                                                  \
    do {                                                                                     \
        if (!hostres_test::is_root())                                                        \
            GTEST_SKIP() << "needs root: the resolver only speaks to port 53 on loopback"; \
    } while (0)

}  // namespace hostres_test
