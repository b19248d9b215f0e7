// Lines on the error stream that say what was decided for a connection:
// every decision under SOCKS_VERBOSE, a refusal by rule whenever the
// embedding asks for it (the preload library does).
#pragma once

#include "sockgate/state.h"

#include <netinet/in.h>

namespace sockgate {

// `what` is "connect" or "bind"; relay is the relay used, or null.
void report_decision(const char* what, const sockaddr_in& dst, const Decision& d, const sockaddr_in* relay);
// Under SOCKS_VERBOSE, a relayed connect or bind that failed: the relay
// tried last and the back end's text of the socket error it left.
void report_relay_failure(const char* what, const sockaddr_in& dst, const Decision& d, const sockaddr_in& relay);
// An IPv6 destination refused, by a deny rule or because the rules would
// send it to a SOCKS v4 relay: always told, since the program is refused.
void report_ipv6_refused(const char* what, const sockaddr_in6& dst, const Decision& d);

}  // namespace sockgate
