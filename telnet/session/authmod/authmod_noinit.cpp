// A broken test module: INIT_AUTH_CONTEXT is missing, so it is never used.
#include "telnet/session/authmod/authmod_trace.h"

extern "C" {

__attribute__((constructor)) static void loaded() { authmod_trace("noinit loaded%s", ""); }

__attribute__((visibility("default"))) int INIT_SEC_CLIENT(const char*, void**) {
    authmod_trace("noinit init_sec%s", "");
    return 0;
}

__attribute__((visibility("default"))) void RELEASE_SEC_CLIENT(void**) {}
}
