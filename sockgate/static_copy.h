// What a program that links the SOCKS code's static copy (over its own
// socket layer and resolver, see backend.h) calls.
#pragma once

#include <sys/socket.h>

#include "hostres/hostres.h"

namespace sockgate {

int Rconnect(int s, const sockaddr* addr, int len);
int Rbind(int s, const sockaddr* addr, int len);
int Rlisten(int s, int backlog);
int Raccept(int s, sockaddr* addr, int* len);
int Rgetsockname(int s, sockaddr* addr, int* len);
hostres::hostent* Rgethostbyname(const char* name);
// The last connect or bind went direct (not through a relay).
bool last_was_direct();

}  // namespace sockgate
