// The exchange with a relay: reaching one from a relay list, and sending a
// request and reading its reply with bounded waits.
#pragma once

#include "sockgate/wire.h"

#include <netinet/in.h>

#include <string_view>

namespace sockgate {

// Connects s to the first relay of `list` that accepts; relay gets its
// address. -1 with the socket error set when none does (10061 when the
// list is empty).
int connect_sockd(int s, std::string_view list, sockaddr_in& relay);

// Sends a request and the user name, then reads the reply into msg.
// 0, or -1 with the socket error set and a message on the error stream.
int socksC_proto(int s, SocksMsg& msg);

// Reads a reply (the second reply of a bind).
int GetDst(int s, SocksMsg& msg);

}  // namespace sockgate
