// Connecting to the first address of a list that answers, Happy Eyeballs
// style (RFC 8305): the attempts start one after another, the next one
// when the last has had 250 ms without an answer or has failed, and the
// first to connect wins. Interruptible and time-limited. telnet and ftp
// both connect through it, each with its own socket calls.
#pragma once

#include <sys/socket.h>

#include <cstddef>

namespace ntk {

struct ConnectTarget {
    sockaddr_storage addr;  // AF_INET or AF_INET6, port filled in
    socklen_t len;
};

// The caller's socket layer. Attempts run on threads of their own, so the
// connect may block (a SOCKS relay exchange included); every call but
// cancelled and failed is made from an attempt's thread or under the
// routine's lock, never twice at once for one socket.
struct ConnectOps {
    int (*open)(int family, int* err);                       // a stream socket, or -1 with *err
    int (*connect)(int fd, const sockaddr* to, socklen_t len);  // blocking: 0, or the error number
    void (*abort)(int fd);                                   // wakes a connect in progress
    void (*close)(int fd);
    bool (*cancelled)(void* ctx);                            // polled every 100 ms at most; may be null
    // An attempt failed and the routine goes on (on the caller's thread);
    // may be null.
    void (*failed)(void* ctx, const ConnectTarget& t, int err, bool more);
    void* ctx;
};

enum class ConnectStatus { connected, failed, timed_out, cancelled };

struct ConnectResult {
    ConnectStatus status;
    int fd;          // the connected socket (connected only)
    size_t index;    // which target connected (index into the caller's list)
    int error;       // the last attempt's error (failed)
};

inline constexpr int kAttemptDelayMs = 250;  // RFC 8305 section 5: "Connection Attempt Delay"

// True when this host has a global unicast IPv6 address (2000::/3) to send
// from: then IPv6 destinations go first (RFC 6724 rules 1 and 6).
bool host_has_global_ipv6();

// Order in which the attempts start (RFC 8305 section 4): the list's own
// order, but the families alternate, starting with the first entry's.
// order[] receives n indices into list.
void interleave_families(const ConnectTarget* list, size_t n, size_t* order);

// Tries the targets in interleaved order until one connects, all fail,
// timeout_ms passes (0: no limit) or ops.cancelled says so. Attempts still
// running then are woken and close their own sockets.
ConnectResult connect_list(const ConnectTarget* list, size_t n, const ConnectOps& ops, int timeout_ms,
                           int attempt_delay_ms = kAttemptDelayMs);

}  // namespace ntk
