#include "ftp/nlst.h"

#include <cstring>

int nlst_next(FILE* f, char* buf, size_t size) {
    for (;;) {
        if (std::fgets(buf, static_cast<int>(size), f) == nullptr) return 0;
        char* z = std::strchr(buf, 0x1A);  // end of a text file
        if (z != nullptr) {
            *z = '\0';
            if (buf[0] == '\0') return 0;
        }
        size_t n = std::strlen(buf);
        if (n == size - 1 && buf[n - 1] != '\n') {
            // Longer than a file name can be here; skip all of it.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            std::printf("remote file name too long, skipped\n");
            continue;
        }
        if (char* p = std::strchr(buf, '\n')) *p = '\0';
        if (char* p = std::strchr(buf, '\r')) *p = '\0';
        return 1;
    }
}
