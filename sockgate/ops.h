// The six operations behind the exports.
#pragma once

#include "sockgate/sockapi.h"

#include <sys/socket.h>

namespace sockgate {

int Rconnect(int s, const sockaddr* addr, int len);
int Rbind(int s, const sockaddr* addr, int len);
int Rlisten(int s, int backlog);
int Raccept(int s, sockaddr* addr, int* len);
int Rgetsockname(int s, sockaddr* addr, int* len);
sgapi::hostent_t* Rgethostbyname(const char* name);

}  // namespace sockgate
