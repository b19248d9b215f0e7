// The six operations behind the exports.
#pragma once

#include "sockgate/backend.h"
#include "sockgate/static_copy.h"

#include <sys/socket.h>

#include <netinet/in.h>

#include <string_view>

namespace sockgate {

// The CONNECT and BIND exchanges through the first relay of `list` that
// answers; 0 or -1 with the socket error set.
// `relay`, when given, receives the address of the relay that answered.
int relay_connect(int s, const sockaddr_in& dst, std::string_view list, sockaddr_in* relay = nullptr);
// relay_bind also leaves the address the relay listens on in `where`.
int relay_bind(int s, const sockaddr_in& last, std::string_view list, sockaddr_in& where,
               sockaddr_in* relay = nullptr);
// True when name lies inside domain (at a label boundary, any case).
bool in_domain(std::string_view name, std::string_view domain);
// Waits for the relay's second BIND reply: the inbound peer.
int relay_accept(int s, sockaddr_in& peer);

}  // namespace sockgate
