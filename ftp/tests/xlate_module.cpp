// A translation-table module for the tests: resource 301 holds the letters
// A..Z over and over, 302 a..z (each pair exchanged on loading).
// XLATE_WITHOUT_301 leaves 301 out, XLATE_SHORT_302 makes 302 64 bytes.
#include "platform/module.h"

#define LETTERS(a)                                                                                 \
    a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9, a + 10, a + 11, a + 12, a + 13, \
        a + 14, a + 15, a + 16, a + 17, a + 18, a + 19, a + 20, a + 21, a + 22, a + 23, a + 24, a + 25
// The sequence starts again at the first letter every 26 entries, so with 0x41 entry 26 is 0x41
// again and entry 64 is 0x41 + 12 = 0x4D.
#define TABLE(a) LETTERS(a), LETTERS(a), LETTERS(a), LETTERS(a), a, a + 1, a + 2, a + 3

#ifndef XLATE_WITHOUT_301
// A const object at namespace scope has internal linkage in C++. Declaring it extern "C" first
// gives the definition below external linkage and an unmangled name; without this the symbol could
// not be looked up in the built module.
extern "C" const unsigned char NTK_RESOURCE_SYMBOL(9, 301)[128];
extern "C" const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 301);
const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 301) = 128;
const unsigned char NTK_RESOURCE_SYMBOL(9, 301)[128] = {TABLE(0x41)};
#endif

#ifdef XLATE_SHORT_302
extern "C" const unsigned char NTK_RESOURCE_SYMBOL(9, 302)[64];
extern "C" const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 302);
// The size is a symbol of its own and must be changed together with the array, here 26 + 26 + 12 =
// 64 bytes.
const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 302) = 64;
const unsigned char NTK_RESOURCE_SYMBOL(9, 302)[64] = {LETTERS(0x61), LETTERS(0x61), 0x61, 0x62, 0x63, 0x64,
                                                        0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c};
#else
extern "C" const unsigned char NTK_RESOURCE_SYMBOL(9, 302)[128];
extern "C" const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 302);
const unsigned int NTK_RESOURCE_SIZE_SYMBOL(9, 302) = 128;
const unsigned char NTK_RESOURCE_SYMBOL(9, 302)[128] = {TABLE(0x61)};
#endif
