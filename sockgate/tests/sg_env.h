// Test scaffolding: a private ETC directory, peer launchers, small socket
// helpers. ctest runs each case in a fresh process and the whole program in
// one (fresh_state.h puts the one-time set-up back for each case).
#pragma once

#include "platform/sock.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sgtest {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/sockgate-test-XXXXXX";
        path = mkdtemp(tmpl);
        chmod(path.c_str(), 0755);   // danted drops privileges to write its log
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Runs a launcher under testing/peers and returns the numbers it prints.
inline std::vector<long> launch(const std::string& args) {
    std::string cmd = "python3 " + std::string(NTKIT_PEERS) + "/" + args;
    std::vector<long> out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        long v;
        while (std::fscanf(p, "%ld", &v) == 1) out.push_back(v);
        pclose(p);
    }
    return out;
}

inline void stop(long pid) {
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
}

inline sockaddr_in inet(const char* addr, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = inet_addr(addr);
    return a;
}

inline const sockaddr* sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// Environment of the library: ETC with hosts and a services file naming the
// relay port, a fixed user and host name.
inline void set_socks_env(const TempDir& etc, int relay_port, const char* server) {
    etc.write("hosts", "127.0.0.1 localhost\n");
    etc.write("services", "socks " + std::to_string(relay_port) + "/tcp\ntelnet 23/tcp\n");
    setenv("ETC", etc.path.c_str(), 1);
    setenv("HOSTNAME", "localhost", 1);
    setenv("USER", "tester", 1);
    if (server) setenv("SOCKS_SERVER", server, 1);
    else unsetenv("SOCKS_SERVER");
    unsetenv("SOCKS_NS");
    unsetenv("SOCKS_DOMAIN");
    unsetenv("SOCKS_DEFAULT");
}

inline bool send_all(int s, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = sockcore::send(s, data.data() + done, static_cast<int>(data.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline std::string recv_n(int s, size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        int got = sockcore::recv(s, buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

}  // namespace sgtest
