/* A lookup made from C through libhostres alone, as a C program would link
 * it. The socket error is read from whichever socket service the process
 * holds: with one owner, it is the copy libhostres itself wrote. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

#include "testing/elf/c_lookup.h"

/* The leading fields of the exported resolver record, whose layout is
 * fixed for other programs. */
struct res_head {
    int32_t retrans;
    int32_t retry;
    uint32_t options;
};
extern struct res_head _RES;
enum { RES_USEVC = 0x8 };

void* GETHOSTBYNAME(const char* name);
int TCP_H_ERRNO(void);
int RES_INIT(void);

int c_socket_error(void) {
    typedef int (*error_fn)(void);
    /* sockcore::sock_error() */
    error_fn read_error = (error_fn)dlsym(RTLD_DEFAULT, "_ZN8sockcore10sock_errorEv");
    return read_error ? read_error() : -1;
}

void c_use_streams(void) {
    RES_INIT();
    _RES.retrans = 1;
    _RES.retry = 1;
    _RES.options |= RES_USEVC;
}

int c_lookup(const char* name, int* h_error, int* sock_error) {
    void* h = GETHOSTBYNAME(name);
    *h_error = TCP_H_ERRNO();
    *sock_error = c_socket_error();
    return h != NULL;
}
