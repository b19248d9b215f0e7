// The one way bytes reach the remote host.
#pragma once

#include <cstdint>

// What is being sent: user data is echoed locally while
// TelnetSession::localEcho is set; protocol bytes and the emulators'
// terminal replies never are.
enum : int {
    SEND_USER = 0,
    SEND_PROTOCOL = 1,
    SEND_REPLY = 2,
};

// Sends all count bytes (partial sends and EINTR are retried). Returns the
// bytes sent, or -1.
int send_to_host(const uint8_t* bytes, int count, int protocol);
