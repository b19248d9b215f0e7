#include "ftp/localglob.h"

#include <cstdlib>
#include <cstring>

#if FTP_HAVE_GLOB
#include "ftp/glob.h"

char** local_glob(const char* pattern, const char** err) {
    char** list = glob(pattern);
    *err = globerr;
    return list;
}

void local_blkfree(char** list) {
    if (list != nullptr) blkfree(list);
}
#else
#include <glob.h>

// Until the directory-scan expander is linked: the C library's glob(3),
// sorted, no match giving null.
char** local_glob(const char* pattern, const char** err) {
    *err = nullptr;
    if (std::strpbrk(pattern, "*?") == nullptr) {
        char** one = static_cast<char**>(std::calloc(2, sizeof(char*)));
        one[0] = strdup(pattern);
        return one;
    }
    glob_t g{};
    int r = ::glob(pattern, 0, nullptr, &g);
    if (r != 0) {
        globfree(&g);
        return nullptr;
    }
    char** list = static_cast<char**>(std::calloc(g.gl_pathc + 1, sizeof(char*)));
    for (size_t i = 0; i < g.gl_pathc; ++i) list[i] = strdup(g.gl_pathv[i]);
    globfree(&g);
    return list;
}

void local_blkfree(char** list) {
    if (list == nullptr) return;
    for (char** p = list; *p != nullptr; ++p) std::free(*p);
    std::free(list);
}
#endif
