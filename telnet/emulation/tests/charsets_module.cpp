// A code page module for the tests: resource 301 holds the bytes 0x80..0xFF,
// resource 302 the bytes 0x00..0x7F (each pair is exchanged on loading).
// CODEPAGE_WITHOUT_301 / CODEPAGE_WITHOUT_302 leave one of them out.
#include "platform/module.h"

#define RESOURCE(id, first)                                                          \
    extern "C" const unsigned char NTK_RESOURCE_SYMBOL(9, id)[128];                  \
    extern "C" const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, id);                   \
    const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, id) = 128;                        \
    const unsigned char NTK_RESOURCE_SYMBOL(9, id)[128] = {                          \
        SIXTEEN(first + 0x00), SIXTEEN(first + 0x10), SIXTEEN(first + 0x20), SIXTEEN(first + 0x30), \
        SIXTEEN(first + 0x40), SIXTEEN(first + 0x50), SIXTEEN(first + 0x60), SIXTEEN(first + 0x70)};

#define SIXTEEN(b) b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, b + 11, \
                   b + 12, b + 13, b + 14, b + 15

#ifndef CODEPAGE_WITHOUT_301
RESOURCE(301, 0x80)
#endif
#ifndef CODEPAGE_WITHOUT_302
RESOURCE(302, 0x00)
#endif
