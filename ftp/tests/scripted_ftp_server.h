// An FTP server in the test process for the client's transfer tests: it
// listens on 127.0.0.1 (port 0), runs a script for one control connection
// on its own thread, and records every byte the client sent on the control
// connection (urgent data inline), so a test can assert the exact
// transcript.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

class FtpPeer {
public:
    explicit FtpPeer(int ctl) : ctl_(ctl) {}
    // One command line without its CRLF ("" once the client closed).
    std::string command();
    // A reply line; CRLF is added.
    void reply(std::string_view line);
    // Connect to the address of the client's last PORT, from `from`
    // (default 127.0.0.1). -1 on failure.
    int connect_data(const char* from = "127.0.0.1");
    // Close the control connection (the server goes away).
    void close_control();

    int ctl() const { return ctl_; }
    const std::string& transcript() const { return transcript_; }
    const sockaddr_in& port_addr() const { return port_; }

private:
    int ctl_;
    std::string transcript_;
    std::string pending_;
    sockaddr_in port_{};
};

// Data helpers, for the script's thread.
bool send_all(int fd, std::string_view bytes);
// Everything until the client closes.
std::string recv_all(int fd);
// Close with a reset (SO_LINGER 0) instead of a FIN.
void close_reset(int fd);

class ScriptedFtpServer {
public:
    using Script = std::function<void(FtpPeer&)>;
    explicit ScriptedFtpServer(Script script);
    ~ScriptedFtpServer();
    uint16_t port() const { return port_; }  // host order
    // Waits for the script to end; then the transcript is complete.
    const std::string& join();

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string transcript_;
};
