// Reading the names of an NLST reply saved in a list file: one name a line,
// CR LF or LF ended, a 0x1A byte ending the text.
#pragma once

#include <cstddef>
#include <cstdio>

// The next name into buf (size bytes); 1 when one was read, 0 at the end.
// Lines longer than buf are skipped with a message.
int nlst_next(FILE* f, char* buf, size_t size);
