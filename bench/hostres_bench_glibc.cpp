// glibc's res_query, configured from /etc/resolv.conf (the run script
// binds a fixture over it in a private mount namespace).
#include <netinet/in.h>
#include <arpa/nameser.h>
#include <resolv.h>

#include "bench/hostres_bench.h"

bool glibc_res_query(const char* name) {
    unsigned char answer[1024];
    return res_query(name, C_IN, T_A, answer, sizeof answer) > 0;
}

bool glibc_res_query_aaaa(const char* name) {
    unsigned char answer[1024];
    return res_query(name, C_IN, T_AAAA, answer, sizeof answer) > 0;
}
