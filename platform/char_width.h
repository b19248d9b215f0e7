// Columns a character takes on a character-cell terminal (UAX #11 East
// Asian Width, with marks and format characters joining the cell before).
#pragma once

#include <cstdint>

namespace ntk {

// 2 for wide and fullwidth characters, 0 for those drawn over the cell
// before them, 1 for the rest. Meant for U+00A0 and above: C0 and C1
// controls are the caller's (they are not characters of a cell).
int char_columns(uint32_t u);

}  // namespace ntk
