// Shared set-up of the session tests: a fresh session record, the
// in-memory console, a socket pair standing in for the host, and a
// recording emulator row.
#pragma once

#include "platform/console_memory.h"
#include "platform/sock.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/handlers.h"
#include "telnet/session/auth.h"
#include "telnet/session/emulator_link.h"
#include "telnet/session/environ.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace session_test {

inline std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// What the recording emulator was given: data as it came, and "<EOR>" for
// each empty (end of record) call.
inline std::string g_shown;
inline int recording_output(const uint8_t* b, int n) {
    if (n == 0) g_shown += "<EOR>";
    g_shown.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
    return n;
}

// The program's rows with every output recorded instead, installed while
// recording is on; a test may change its copy further.
inline EmulatorEntry g_recording_rows[kEmulatorCount];

inline void record_emulators(bool on) {
    for (int i = 0; i < kEmulatorCount; ++i) {
        g_recording_rows[i] = emulator_rows[i];
        g_recording_rows[i].output = recording_output;
    }
    emulator_table_install(on ? g_recording_rows : nullptr);
    g_shown.clear();
}

// What the session printed from offset `from` on, line ends as "\n" (the
// console gets CR LF, as text-mode standard output does).
inline std::string tty_text(size_t from = 0) {
    std::string out = g_memory_console.ttyOutput.substr(from);
    for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.erase(at, 1);
    return out;
}

// Session fields back to their start values.
inline void fresh_session(int rows = 25, int columns = 80) {
    TelnetSession& s = g_session;
    emulator_host_install(&session_emulator_host);
    memory_console_install(rows, columns);
    s.hostName[0] = 0;
    std::strcpy(s.serviceName, "telnet");
    s.port = -1;
    s.exitOnError = 0;
    s.toggleFlags = 0;
    s.commandMode = 0;
    s.localEcho = 1;
    s.localChars = 1;
    s.autoFlush = 1;
    s.sendCrLf = 1;
    s.mapCr = 0;
    s.backspaceAsDelete = 0;
    s.autoWrap = 1;
    s.utf8Host = 0;
    s.escapeChar = 0x1D;
    s.eraseChar = s.quitChar = s.killChar = s.flushChar = s.interruptChar = 0xFF;
    s.emulatorIndex = 0;
    s.emulatorChosen = 0;
    s.terminalTypeName[0] = 0;
    s.typeFirstRequest = 1;
    s.typeCycleStart = 0;
    s.emulatorRestart = 1;
    s.screenRows = rows;
    s.screenColumns = columns;
    s.fixedRows = s.fixedColumns = 0;
    s.configFileName[0] = 0;
    s.debugFileName[0] = 0;
    s.logFileName[0] = 0;
    s.debugFile = nullptr;
    s.logFile = nullptr;
    s.debugFileOpen = s.logFileOpen = s.traceOn = s.logOn = 0;
    s.optionsRequested = s.optionsEnabled = s.optionsRefused = 0;
    s.parserState = 0;
    s.subnegLength = 0;
    s.environOffered = 0;
    s.wordCount = 0;
    std::strcpy(s.prompt, "telnet> ");
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    env_clear();
    protocol_reset();
    environ_reset();
    auth_reset();
    record_emulators(false);
}

// A connected socket pair: g_session.socket is our end, peer() the host's.
class HostPair {
public:
    HostPair() {
        int sv[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
        g_session.socket = static_cast<int16_t>(sv[0]);
        host_ = sv[1];
    }
    ~HostPair() {
        ::close(host_);
        ::close(g_session.socket);
        g_session.socket = -1;
    }
    int peer() const { return host_; }
    // Everything the client has sent so far.
    std::string take(int wait_ms = 0) {
        std::string out;
        char b[4096];
        pollfd p{host_, POLLIN, 0};
        while (::poll(&p, 1, out.empty() ? wait_ms : 0) > 0) {
            ssize_t n = ::recv(host_, b, sizeof b, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(b, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int host_ = -1;
};

// A raw TCP server on 127.0.0.1 and a free port standing in for a telnet
// host: it accepts one client at a time and records what it receives.
class LoopbackHost {
public:
    LoopbackHost() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackHost() {
        drop();
        ::close(listen_);
    }
    int port() const { return port_; }
    int fd() const { return conn_; }  // the accepted connection
    // Waits for the client's connection.
    bool accept(int wait_ms = 5000) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return false;
        drop();
        conn_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0;
    }
    void send(const std::string& b, int flags = 0) { ::send(conn_, b.data(), b.size(), flags | MSG_NOSIGNAL); }
    // Bytes received until `want` has arrived or wait_ms passed.
    std::string receive_until(const std::string& want, int wait_ms = 3000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (got_.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[4096];
                ssize_t n = ::recv(conn_, b, sizeof b, MSG_DONTWAIT);
                if (n == 0) break;
                if (n > 0) got_.append(b, static_cast<size_t>(n));
            }
        }
        return got_;
    }
    // True once the client has closed its side.
    bool closed_by_client(int wait_ms = 3000) {
        pollfd p{conn_, POLLIN, 0};
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (std::chrono::steady_clock::now() < until) {
            if (::poll(&p, 1, 20) > 0) {
                char b[4096];
                ssize_t n = ::recv(conn_, b, sizeof b, MSG_DONTWAIT);
                if (n == 0) return true;
                if (n > 0) got_.append(b, static_cast<size_t>(n));
            }
        }
        return false;
    }
    void drop() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
        got_.clear();
    }
    // Closes with a reset (RST) instead of an orderly close.
    void reset() {
        linger l{1, 0};
        ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        drop();
    }

private:
    int listen_ = -1;
    int conn_ = -1;
    int port_ = 0;
    std::string got_;
};

// Polls cond for up to wait_ms, under the screen lock the receive thread
// holds while it works on a block.
template <typename F>
bool eventually(F cond, int wait_ms = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    auto check = [&] {
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        return cond();
    };
    while (!check()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline int feed(const std::string& block) {
    return telnet_input(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int>(block.size()));
}

// Screen size back to "not chosen" after every test, so that tests which
// read it from the display mode start as the program does.
struct ScreenSizeReset : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        g_session.screenRows = 0;
        g_session.screenColumns = 0;
    }
};
inline const bool g_screen_size_reset = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenSizeReset);
    return true;
}();

}  // namespace session_test
