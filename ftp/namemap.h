// Default file name rewriting: character translation (ntrans) and
// template mapping (nmap), applied to names a transfer makes up.
#pragma once

#include <cstddef>

constexpr size_t NTSIZE = 33;    // up to 32 characters
constexpr size_t MAPSIZE = 260;  // up to 259 characters
extern char ntin[NTSIZE];        // stored in lower case
extern char ntout[NTSIZE];
extern char mapin[MAPSIZE];
extern char mapout[MAPSIZE];

// Translate name through in/out into out (size bytes): a character found
// at position i of in (or the upper-case form of a lower-case letter
// there) becomes out[i], or is deleted when out is shorter. Never longer
// than name (cut to size - 1).
void name_trans(const char* name, const char* in, const char* out, char* result, size_t size);

enum class MapResult { Mapped, Empty, Unbalanced, TooLong };
// Match name against template in, then build from template out into
// result (size bytes). Only Mapped leaves a usable result.
MapResult name_map(const char* name, const char* in, const char* out, char* result, size_t size);

// The current side's settings applied (results in buffers of their own,
// valid until the next call of the same function).
char* dotrans(const char* name);
const char* domap(const char* name);
// Translation then mapping, each when switched on.
const char* map_default_name(const char* name);
