// Local wildcard expansion as the commands use it: the list of names (null
// for no match) and the error text, if any.
#pragma once

char** local_glob(const char* pattern, const char** err);
void local_blkfree(char** list);
