// Test authentication modules write each call as one line to the file
// named by $AUTHMOD_TRACE, so a test can check the order of calls.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void authmod_trace(const char* format, const char* a = "", int n = 0) {
    const char* path = std::getenv("AUTHMOD_TRACE");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, format, a, n);
        std::fputc('\n', f);
        std::fclose(f);
    }
}
