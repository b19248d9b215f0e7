// The C library's own socket calls, found behind the preload library's
// interposers (dlsym RTLD_NEXT): what the preload's back end and its
// interposers call to reach the system.
#pragma once

#include <sys/socket.h>

namespace preload {

struct Real {
    int (*connect)(int, const sockaddr*, socklen_t);
    int (*bind)(int, const sockaddr*, socklen_t);
    int (*listen)(int, int);
    int (*accept)(int, sockaddr*, socklen_t*);
    int (*accept4)(int, sockaddr*, socklen_t*, int);
    int (*getsockname)(int, sockaddr*, socklen_t*);
    int (*getpeername)(int, sockaddr*, socklen_t*);
};

const Real& system_calls();

}  // namespace preload
