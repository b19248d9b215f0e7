// The socket and resolver calls the SOCKS code makes, chosen at compile
// time so that one set of sources builds both the shared library (over
// sockcore and libhostres) and ftp's copy (over its own socket layer and
// resolver). README.md lists what a back end provides. No virtual calls.
#pragma once

#if defined(SOCKGATE_FTP_BUILD)
#include "sockgate_ftp_backend.h"  // supplied by the ftp build
#else
#include "sockgate/backend_sockcore.h"
#endif

#include <cstdint>
#include <cstring>

namespace sockgate {

// The first IPv4 address of a host entry (network order); false when the
// lookup failed or gave no address.
inline bool first_address(const sgapi::hostent_t* h, uint32_t* addr) {
    if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length != 4) return false;
    std::memcpy(addr, h->h_addr_list[0], 4);
    return true;
}

}  // namespace sockgate
