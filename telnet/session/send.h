// The one way bytes reach the remote host.
#pragma once

#include <cstdint>

// Sends all count bytes. protocol 1: negotiation and commands (never
// echoed); 0: user data, echoed locally when TelnetSession::localEcho is
// set. Returns the bytes sent, or -1.
int send_to_host(const uint8_t* bytes, int count, int protocol);
