/*
 * Adds the error text to glob() and lets null lists be released.
 */
#include "ftp/localglob.h"

#include "ftp/glob.h"

char** local_glob(const char* pattern, const char** err) {
    char** list = glob(pattern);
    *err = globerr;
    return list;
}

void local_blkfree(char** list) {
    if (list != nullptr) blkfree(list);
}
