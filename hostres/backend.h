// The resolver's back end: the socket calls, error numbers and limits that
// differ between the shared library and the static copy a program builds
// over its own socket layer. Each build links exactly one file defining
// everything declared here (backend_service.cpp for the library); the
// calls are direct.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

#include "platform/bsd_errno.h"

namespace hostres {

// What differs between the builds, as one record.
struct Variant {
    bool per_thread;            // results per calling thread, or one set per process
    std::size_t db_line_size;   // database line buffer
    std::size_t resolv_line_size;
    std::size_t name_area_size;  // names of an answer
    bool copy_host_name;        // h_name copied out of the line buffer
    bool htbyname_sets_errno;   // a hosts-file miss sets HOST_NOT_FOUND
    bool debug_trace;           // RES_DEBUG prints
    int err_fault;              // socket error numbers of the back end
    int err_connreset;
    int err_timedout;
    int err_connrefused;
};

// The shared library: per-thread results, errors as the host socket
// service gives them (10000 + the BSD number).
inline constexpr Variant kLibraryVariant{
    .per_thread = true,
    .db_line_size = 2197,
    .resolv_line_size = 4096,
    .name_area_size = 2197,
    .copy_host_name = true,
    .htbyname_sets_errno = false,
    .debug_trace = true,
    .err_fault = ntk::bsd_errno::socket_error(EFAULT),
    .err_connreset = ntk::bsd_errno::socket_error(ECONNRESET),
    .err_timedout = ntk::bsd_errno::socket_error(ETIMEDOUT),
    .err_connrefused = ntk::bsd_errno::socket_error(ECONNREFUSED),
};
// The static copy: one set of results, plain BSD error numbers as a
// program's own socket layer gives them.
inline constexpr Variant kStaticVariant{
    .per_thread = false,
    .db_line_size = 512,
    .resolv_line_size = 512,
    .name_area_size = 513,
    .copy_host_name = false,
    .htbyname_sets_errno = true,
    .debug_trace = false,
    .err_fault = ntk::bsd_errno::from_linux(EFAULT),
    .err_connreset = ntk::bsd_errno::from_linux(ECONNRESET),
    .err_timedout = ntk::bsd_errno::from_linux(ETIMEDOUT),
    .err_connrefused = ntk::bsd_errno::from_linux(ECONNREFUSED),
};
// The numbers the resolver's callers see (10014, 10054, 10060, 10061).
static_assert(kLibraryVariant.err_fault == 10014 && kLibraryVariant.err_connrefused == 10061);
static_assert(kStaticVariant.err_timedout == 60 && kStaticVariant.err_connreset == 54);

// hostbuf serves as line buffer and as name area, in every build.
inline constexpr std::size_t hostbuf_size = 2197;
static_assert(kLibraryVariant.db_line_size <= hostbuf_size && kLibraryVariant.name_area_size <= hostbuf_size);
static_assert(kStaticVariant.db_line_size <= hostbuf_size && kStaticVariant.name_area_size <= hostbuf_size);

// This build's record (one of the two above).
extern const Variant variant;

namespace net {

// Results and errors as the BSD calls; error numbers in the back end's form.
int socket(int family, int type, int protocol);
int connect(int s, const sockaddr* addr, int len);
int send(int s, const void* buf, int len, int flags);
int recv(int s, void* buf, int len, int flags);
int sendto(int s, const void* buf, int len, int flags, const sockaddr* to, int tolen);
int recvfrom(int s, void* buf, int len, int flags, sockaddr* from, int* fromlen);
int sock_close(int s);
int sock_error();
void sock_set_error(int err);
// descriptors[0..nread) tested for reading; ready entries keep their value,
// others become -1. Returns the number ready, 0 on time-out, -1 on error.
int sock_select_list(int* descriptors, int nread, int nwrite, int nexcept, long timeout_ms);
// Connects a stream socket within timeout_ms where the back end can bound
// a connect (else the kernel's own limit applies). False with the socket
// error set.
bool connect_within(int s, const sockaddr_in& server, long timeout_ms);

}  // namespace net

}  // namespace hostres
