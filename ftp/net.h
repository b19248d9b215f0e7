// Socket calls of the ftp client: IPv4 stream sockets, close-on-exec, sends
// without SIGPIPE. A send that finds the connection broken raises the
// broken-connection flag, which the main thread takes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

// Start the socket access layer (0 ready, 1 failed).
int net_startup();
int net_socket();
int net_connect(int s, const sockaddr_in& to);
int net_bind(int s, const sockaddr_in& at);
int net_listen(int s, int backlog);
int net_accept(int s, sockaddr_in* from);
int net_getsockname(int s, sockaddr_in* at);
// The SOCKS-aware forms: the rules decide whether the call goes direct or
// through a relay (CONNECT for the control connection, BIND for data).
int net_rconnect(int s, const sockaddr_in& to);
int net_rbind(int s, const sockaddr_in& at);
int net_rlisten(int s, int backlog);
int net_raccept(int s, sockaddr_in* from);
int net_rgetsockname(int s, sockaddr_in* at);
// Whether the last decision went direct (not through a relay).
bool net_last_direct();
// Host lookup through the SOCKS code (it knows the relay's name servers):
// up to max addresses into addrs, the official name into name. Returns the
// count, 0 when the host is unknown.
int net_rgethostbyname(const char* host, in_addr* addrs, int max, char* name, size_t namesize);
// The port (network order) of service name/proto, 0 when unknown.
uint16_t net_service_port(const char* name, const char* proto);
int net_setsockopt(int s, int level, int name, int value);
// One send of the whole buffer (short writes are looped). flags: MSG_OOB.
ssize_t net_send(int s, const void* buf, size_t len, int flags = 0);
ssize_t net_recv(int s, void* buf, size_t len);
// A data call made outside this layer (the transfer engine) found the
// connection broken: raise the broken-connection event as the layer's own
// sends do.
void net_note_broken();
int net_shutdown(int s, int how);
// Whether s carries TLS (ftp/tls.h): its bytes must not go by the kernel
// fast path, and it has no urgent data.
bool net_is_protected(int s);
int net_close(int s);
// Error number of the calling thread's last failed call.
int net_errno();
// "text: reason" on the error stream.
void net_perror(const char* text);
// The same for a failure outside the layer, with its errno.
void net_perror_errno(const char* text, int linux_errno);

// Wait up to timeout_ms (-1 for ever) for any of fds[0..n) to be readable.
// Returns the number ready, 0 on time-out, -1 on error, -2 when an
// interrupt key was noted while waiting (only if interruptible).
int net_wait(const int* fds, int n, int timeout_ms, bool interruptible);

// IPv6 (and any family) for direct connections: the SOCKS v4 relay knows
// only IPv4, so these never go through it.
int net_socket_family(int family);
int net_connect_any(int s, const sockaddr* to, socklen_t len);
int net_bind_any(int s, const sockaddr* at, socklen_t len);
int net_getsockname_any(int s, sockaddr_storage* at);
int net_accept_any(int s, sockaddr_storage* from);

// Set when a send found the connection broken (BSD error 32).
bool net_take_broken();
