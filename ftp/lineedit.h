// The prompt's line editor (libedit): history kept in a file, completion of
// command names, local file names and remote file names. Used only when
// standard input is a terminal; scripts are read by read_line as ever.
#pragma once

#include <cstddef>

// Start the editor if standard input is a terminal and the library is there.
void edit_start();
bool edit_active();
// Read one command line after showing prompt: 0 read, -1 end of input,
// -2 Ctrl-C (the line is discarded), -3 the line did not fit in buf.
int edit_line(const char* prompt, char* buf, size_t size);
// The remote directory may have changed: the cached listing goes.
void edit_forget_remote();
