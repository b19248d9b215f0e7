// The resolver's back end: the socket calls, error numbers and limits that
// differ between the shared library and the static copy a program builds
// over its own socket layer. Each build links exactly one file defining
// everything declared here (backend_service.cpp for the library); the
// calls are direct.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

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

// The shared library: per-thread results, errors 10000 + the BSD number.
inline constexpr Variant kLibraryVariant{true, 2197, 4096, 2197, true, false, true,
                                         10014, 10054, 10060, 10061};
// The static copy: one set of results, plain BSD error numbers.
inline constexpr Variant kStaticVariant{false, 512, 512, 513, false, true, false, 14, 54, 60, 61};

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
