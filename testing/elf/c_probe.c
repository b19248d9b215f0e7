/* hostres_c_probe NAME: one lookup from C; prints "found h_errno sockerr". */
#include <stdio.h>

#include "testing/elf/c_lookup.h"

int main(int argc, char** argv) {
    int h_error = 0, sock_error = 0;
    if (argc != 2) return 2;
    c_use_streams();
    int found = c_lookup(argv[1], &h_error, &sock_error);
    printf("%d %d %d\n", found, h_error, sock_error);
    return 0;
}
