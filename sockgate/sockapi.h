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
