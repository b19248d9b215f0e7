// ftp's own socket access layer. Each BSD call is turned into a request
// packet for the stack's socket driver ("INET$"): a function code, a packet
// of fixed-width fields (the call's arguments, then a 16-bit result word and
// a 16-bit error word) and one request function. On Linux the driver is
// emulated in-process: `inet_driver` performs the POSIX call through
// ntk::sys_ops and fills result and error.
//
// Error numbers are 4.4BSD values (61 connection refused, 54 reset by peer,
// 32 broken pipe ...), never Linux errno values: 35-66 mean different things
// on the two systems, so the layer keeps its own per-thread number, read with
// tcperrno(). Everything lives in namespace sock16 so that the names socket,
// select, perror and gettimeofday do not replace libc's for the process.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/bsd_errno.h"

namespace sock16 {

// --- BSD error numbers the callers compare against ---------------------------
// The BSD number of each Linux errno, from the one table (platform/bsd_errno.h).
enum : int {
    BSD_EINTR = ntk::bsd_errno::from_linux(EINTR),
    BSD_EBADF = ntk::bsd_errno::from_linux(EBADF),
    BSD_ENOMEM = ntk::bsd_errno::from_linux(ENOMEM),
    BSD_EFAULT = ntk::bsd_errno::from_linux(EFAULT),
    BSD_EINVAL = ntk::bsd_errno::from_linux(EINVAL),
    BSD_EMFILE = ntk::bsd_errno::from_linux(EMFILE),
    BSD_EPIPE = ntk::bsd_errno::from_linux(EPIPE),
    BSD_EWOULDBLOCK = ntk::bsd_errno::from_linux(EAGAIN),
    BSD_EINPROGRESS = ntk::bsd_errno::from_linux(EINPROGRESS),
    BSD_EALREADY = ntk::bsd_errno::from_linux(EALREADY),
    BSD_ENOTSOCK = ntk::bsd_errno::from_linux(ENOTSOCK),
    BSD_EPROTONOSUPPORT = ntk::bsd_errno::from_linux(EPROTONOSUPPORT),
    BSD_EADDRINUSE = ntk::bsd_errno::from_linux(EADDRINUSE),
    BSD_EADDRNOTAVAIL = ntk::bsd_errno::from_linux(EADDRNOTAVAIL),
    BSD_ENETDOWN = ntk::bsd_errno::from_linux(ENETDOWN),
    BSD_ENETUNREACH = ntk::bsd_errno::from_linux(ENETUNREACH),
    BSD_ECONNABORTED = ntk::bsd_errno::from_linux(ECONNABORTED),
    BSD_ECONNRESET = ntk::bsd_errno::from_linux(ECONNRESET),
    BSD_ENOBUFS = ntk::bsd_errno::from_linux(ENOBUFS),
    BSD_EISCONN = ntk::bsd_errno::from_linux(EISCONN),
    BSD_ENOTCONN = ntk::bsd_errno::from_linux(ENOTCONN),
    BSD_ETIMEDOUT = ntk::bsd_errno::from_linux(ETIMEDOUT),
    BSD_ECONNREFUSED = ntk::bsd_errno::from_linux(ECONNREFUSED),
    BSD_EHOSTUNREACH = ntk::bsd_errno::from_linux(EHOSTUNREACH),
};

// BSD error number for a Linux errno (0 for 0). Numbers without a BSD
// counterpart become 5 (EIO).
int bsd_errno_from_linux(int linux_errno);
// Text of a BSD error number as perror() prints it after "text: ", without
// the trailing blank; for numbers outside 35..66 the C library's message.
const char* bsd_strerror(int bsd_errno);

// --- driver requests (category 0x0B) -------------------------------------------
constexpr uint16_t INET_CATEGORY = 0x0B;

enum : uint16_t {
    FN_SOCKET = 0x40,
    FN_BIND = 0x41,
    FN_LISTEN = 0x42,
    FN_ACCEPT = 0x43,
    FN_CONNECT = 0x44,
    FN_SENDTO = 0x45,
    FN_SEND = 0x46,
    FN_SENDMSG = 0x47,   // not sent by ftp
    FN_RECVFROM = 0x48,  // sent by the resolver only
    FN_RECV = 0x49,
    FN_RECVMSG = 0x50,  // not sent by ftp
    FN_SHUTDOWN = 0x51,
    FN_SETSOCKOPT = 0x52,
    FN_GETSOCKOPT = 0x53,  // not sent by ftp
    FN_GETSOCKNAME = 0x54,
    FN_GETPEERNAME = 0x55,  // not sent by ftp
    FN_CLOSE = 0x56,
    FN_IOCTL = 0x57,  // not sent by ftp
    FN_SELECT = 0x58,
};

// Parameter packets. Socket numbers, lengths, flags and results are 16-bit
// words; pointers are native; the select time-out is 32 bits. Lengths
// above 65535 are cut to 65535 by the layer (a send then reports fewer
// bytes, as a short send would).
struct socket_request_socket { uint16_t family, type, protocol; uint16_t result, error; };
struct socket_request_addr {  // bind, connect
    uint16_t s; const sockaddr* addr; uint16_t addrlen; uint16_t result, error;
};
struct socket_request_listen { uint16_t s, backlog; uint16_t result, error; };
struct socket_request_name {  // accept, getsockname
    uint16_t s; sockaddr* addr; int* addrlen; uint16_t result, error;
};
struct socket_request_sendto {
    uint16_t s; const void* buf; uint16_t len, flags; const sockaddr* to; uint16_t tolen;
    uint16_t pid; uint16_t result, error;
};
struct socket_request_send { uint16_t s; const void* buf; uint16_t len, flags, pid; uint16_t result, error; };
struct socket_request_recvfrom {
    uint16_t s; void* buf; uint16_t len, flags; sockaddr* from; int* fromlen; uint16_t result, error;
};
struct socket_request_recv { uint16_t s; void* buf; uint16_t len, flags; uint16_t result, error; };
struct socket_request_shutdown { uint16_t s, how; uint16_t result, error; };
struct socket_request_setsockopt {
    uint16_t s, level, option; const void* value; uint16_t valuelen; uint16_t result, error;
};
struct socket_request_close { uint16_t s; uint16_t result, error; };
struct socket_request_select {
    int* socks; uint16_t nread, nwrite, nexcept; int32_t timeout_ms; uint16_t result, error;
};

// The request function: 0 when the request was carried out (its outcome is
// in the packet's result and error words), non-zero when the request itself
// failed (unknown function, packet of the wrong size, device not open).
// Replaceable so tests can see whether a request was made.
using driver_fn = int (*)(uint16_t category, uint16_t function, void* packet, size_t size);
extern driver_fn inet_driver;
// The in-process emulation of the driver (inet_driver's initial value).
int inet_emulated(uint16_t category, uint16_t function, void* packet, size_t size);

// Opening a device ("INET$", "IFNET$"): a handle >= 0, or -1. On Linux the
// devices always open; replaceable so tests can make start-up fail.
using device_open_fn = int (*)(const char* name);
extern device_open_fn open_device;

// --- the BSD calls -------------------------------------------------------------
// 0 when ready (or already started), 1 when a device could not be opened.
// Registers the shut-down of the remaining sockets at process end.
int sock_startup();

// Results as in BSD; -1 with tcperrno() set on failure. Family, type,
// protocol, level, option and flag values are the host's (<sys/socket.h>);
// sockets are close-on-exec, sends never raise SIGPIPE, and send, recv and
// accept retry EINTR.
int socket(int family, int type, int protocol);
int bind(int s, const sockaddr* addr, int len);
int listen(int s, int backlog);
int accept(int s, sockaddr* addr, int* len);
int connect(int s, const sockaddr* addr, int len);
int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen);
int send(int s, const void* buf, int len, int flags);
int recv(int s, void* buf, int len, int flags);
// The resolver's datagram receive (it checks the answer's sender).
int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen);
int shutdown(int s, int how);
int setsockopt(int s, int level, int option, const void* value, int len);
int getsockname(int s, sockaddr* addr, int* len);
int sock_close(int s);
// The driver's array form: socks[0..nread) are tested for reading, the next
// nwrite for writing, the next nexcept for exceptions. Entries not ready
// become -1. Returns the number ready, 0 on time-out (timeout_ms -1: no
// limit), -1 on failure; a signal arriving during the wait ends it with -1
// and error 4 (EINTR), so an interrupt key can end a wait.
int select(int* socks, int nread, int nwrite, int nexcept, long timeout_ms);

// --- BSD bit sets for bsdselect ------------------------------------------------
constexpr int BSD_FD_SETSIZE = 2048;
struct bsd_fd_set {
    uint32_t bits[BSD_FD_SETSIZE / 32];
};
inline void bsd_fd_zero(bsd_fd_set* set) {
    for (auto& w : set->bits) w = 0;
}
inline void bsd_fd_add(int s, bsd_fd_set* set) {
    if (s >= 0 && s < BSD_FD_SETSIZE) set->bits[s / 32] |= 1u << (s % 32);
}
inline void bsd_fd_del(int s, bsd_fd_set* set) {
    if (s >= 0 && s < BSD_FD_SETSIZE) set->bits[s / 32] &= ~(1u << (s % 32));
}
inline bool bsd_fd_has(int s, const bsd_fd_set* set) {
    return s >= 0 && s < BSD_FD_SETSIZE && (set->bits[s / 32] >> (s % 32)) & 1u;
}

// BSD select over bit sets (any of them may be null). Sockets from `count`
// on, and from 2048 on, are not looked at. On return only ready sockets are
// left set. timeout null waits without limit. Returns the number ready, 0
// on time-out, -1 on failure.
int bsdselect(int count, bsd_fd_set* readfds, bsd_fd_set* writefds, bsd_fd_set* exceptfds,
              const timeval* timeout);

// --- errors, time ----------------------------------------------------------------
// The calling thread's BSD error number, and setting it.
int tcperrno();
void set_tcperrno(int bsd_errno);

// tv->tv_sec = 0 and tv->tv_usec = a millisecond counter (CLOCK_MONOTONIC,
// so differences are elapsed milliseconds). zone, when given, receives the
// local time zone in minutes west of UTC. Returns 0.
int gettimeofday(timeval* tv, short* zone);

// Writes "text: <message>\n" to the error stream for the calling thread's
// error number: the layer's texts for 35..66, the C library's for the rest.
void perror(const char* text);
// The same for the BSD error number n (a failure outside the layer, whose
// number need not pass through the thread's own).
void perror_number(const char* text, int n);

// --- broken-connection event ------------------------------------------------------
// A send that fails with error 32 (broken pipe) raises the event before it
// returns -1. Raising sets a process-wide flag and calls the installed
// hook on the thread that sent (which may be a transfer worker): the hook
// must only note the event (set a flag, write to a pipe, signal a
// condition) so that the main thread handles it. The main thread takes the
// event with take_broken_connection(), which clears the flag.
using broken_hook = void (*)();
// Installs `hook` (null: none) and returns the previous one.
broken_hook set_broken_connection_hook(broken_hook hook);
bool take_broken_connection();
bool broken_connection_pending();

// --- checks done before a request ---------------------------------------------------
// True when [p, p+len) is readable (write = false) or writable (write =
// true) in this process. Checked through the kernel, never by touching the
// memory, so a bad pointer cannot fault. len 0 is always accessible.
bool chkacc(const void* p, size_t len, bool write);

// Transfer buffers the layer vouches for: page-aligned, read-write until
// free_buffer, followed by an inaccessible guard page. Sends and receives
// within one skip the kernel check (which otherwise costs a system call
// per request). Null when out of memory or 64 buffers are in use.
void* alloc_buffer(size_t size);
void free_buffer(void* p);

// Sockets the layer is tracking (created or accepted, not yet closed); for
// tests and for the shutdown at process end.
int tracked_socket_count();
bool is_tracked_socket(int s);

}  // namespace sock16
