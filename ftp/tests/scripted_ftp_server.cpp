/*
 * Plays the server side of an FTP session on loopback. The constructor binds and listens before it
 * starts the thread, so a client can connect as soon as it returns; the thread accepts one
 * connection, wraps it in a peer and runs the script. The script alternates command() and reply(),
 * and connect_data() uses the address that command() took from the last PORT line. The transcript
 * is handed over when the script returns, so it is read after join().
 */
#include "scripted_ftp_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

std::string FtpPeer::command() {
    for (;;) {
        // One recv can bring half a line or several lines, so what follows the LF stays in
        // pending_ for the next call.
        size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("PORT ", 0) == 0) {
                unsigned h[4], p[2];
                if (std::sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) == 6) {
                    port_ = sockaddr_in{};
                    port_.sin_family = AF_INET;
                    port_.sin_addr.s_addr = htonl(h[0] << 24 | h[1] << 16 | h[2] << 8 | h[3]);
                    port_.sin_port = htons(static_cast<uint16_t>(p[0] << 8 | p[1]));
                }
            }
            return line;
        }
        char b[4096];
        ssize_t n = ctl_ < 0 ? 0 : ::recv(ctl_, b, sizeof b, 0);
        if (n <= 0) return "";
        transcript_.append(b, static_cast<size_t>(n));
        pending_.append(b, static_cast<size_t>(n));
    }
}

void FtpPeer::reply(std::string_view line) {
    std::string s(line);
    s += "\r\n";
    send_all(ctl_, s);
}

int FtpPeer::connect_data(const char* from) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    inet_pton(AF_INET, from, &me.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&port_), sizeof port_) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void FtpPeer::close_control() {
    if (ctl_ >= 0) ::close(ctl_);
    ctl_ = -1;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a client that has closed into a false return instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string recv_all(int fd) {
    std::string out;
    char b[65536];
    for (;;) {
        ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) return out;
        out.append(b, static_cast<size_t>(n));
    }
}

void close_reset(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

ScriptedFtpServer::ScriptedFtpServer(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this, script = std::move(script)] {
        int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        int one = 1;
        // The abort's urgent byte arrives in place, as the client sent it.
        ::setsockopt(c, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one);
        FtpPeer peer(c);
        script(peer);
        transcript_ = peer.transcript();
        peer.close_control();
    });
}

const std::string& ScriptedFtpServer::join() {
    // The destructor joins too; a thread that was already joined is skipped.
    if (thread_.joinable()) thread_.join();
    return transcript_;
}

ScriptedFtpServer::~ScriptedFtpServer() {
    if (thread_.joinable()) {
        // A script still waiting for a client that never came.
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown makes accept4 fail, so the thread returns and this join ends.
        thread_.join();
    }
    ::close(listener_);
}
