#include "platform/char_width.h"

namespace ntk {

namespace {
#include "platform/char_width_table.inc"
}  // namespace

int char_columns(uint32_t u) {
    // Latin, Greek before the combining block: one column each.
    if (u < 0x300) return 1;
    if (u >= 0x110000) return 1;
    const uint8_t bits = kWidthBits[kWidthIndex[u >> 8]][(u & 0xFF) >> 2];
    // 2-bit codes: 0 one column, 1 none, 2 two.
    static constexpr int8_t kColumns[4] = {1, 0, 2, 1};
    return kColumns[(bits >> ((u & 3) * 2)) & 3];
}

}  // namespace ntk
