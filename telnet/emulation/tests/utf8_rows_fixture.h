// Parser state of the NVT and PXT rows that their initialisation keeps,
// reset for each run of a UTF-8 host mode case.
#pragma once

#include "telnet/emulation/nvt.h"
#include "telnet/emulation/pxt.h"

inline void utf8_fresh_rows() {
    g_nvt.state = NVT_GROUND;
    g_nvt.utf8 = Utf8Decoder{};
    g_pxt.state = PXT_GROUND;
    g_pxt.lineDrawing = false;
    g_pxt.utf8 = Utf8Decoder{};
}
