#include "platform/char_width.h"

namespace ntk {

#include "platform/char_width_table.inc"

}  // namespace ntk
