// The socket calls the resolver makes, chosen at compile time: the host
// socket service for the shared library, or the back end named by
// HOSTRES_FTP_BUILD (ftp's own socket layer), which defines the functions
// declared below in namespace hostres::net. No indirection at run time.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#ifndef HOSTRES_FTP_BUILD
#include "platform/sock.h"
#endif

namespace hostres::net {

#ifndef HOSTRES_FTP_BUILD
using sockcore::accept;
using sockcore::bind;
using sockcore::connect;
using sockcore::getpeername;
using sockcore::getsockname;
using sockcore::getsockopt;
using sockcore::ioctl_nonblocking;
using sockcore::listen;
using sockcore::recv;
using sockcore::recvfrom;
using sockcore::send;
using sockcore::sendto;
using sockcore::socket;
using sockcore::sock_close;
using sockcore::sock_error;
using sockcore::sock_perror;
using sockcore::sock_select_list;
using sockcore::sock_set_error;
using sockcore::sock_startup;
#else
// Provided by the ftp socket layer; results and errors as the BSD calls,
// error numbers plain BSD values.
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
#endif

}  // namespace hostres::net
