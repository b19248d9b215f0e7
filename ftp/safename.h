// Checks on names a server hands us for local files (mget): they must stay
// inside the current directory.
#pragma once

#include <string>

// Null when `name` is safe as a local file name relative to the current
// directory, else the reason: absolute, drive prefix, a ".." component,
// control characters, or "-" (standard output to get). Relative subpaths such as d/f are fine.
const char* unsafe_local_name(const char* name);
// The name with control characters shown as '?', for messages.
std::string printable_name(const char* name);
