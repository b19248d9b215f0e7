// The network virtual terminal (RFC 854 NVT): bytes shown as they come, a
// few controls, cursor moves and CUP as the only sequences.
#pragma once

#include "platform/console.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/utf8_host.h"

#include <cstdint>

enum : int32_t { NVT_GROUND = 1, NVT_ESCAPE = 2, NVT_CSI = 3 };

constexpr int kNvtSequenceMax = 20;
constexpr int kNvtParamMax = 16;

struct NvtState {
    int32_t state = NVT_GROUND;
    uint8_t sequence[kNvtSequenceMax] = {};  // parameter bytes of a CSI
    int sequenceLength = 0;
    int firstRow = 0;
    int lastRow = 24;
    int lastColumn = 79;
    bool tabStops[kMaxColumns] = {};
    Utf8Decoder utf8;  // UTF-8 host mode: the character being read
};

extern NvtState g_nvt;

void nvt_init();
// The window changed: the limits and the default tab stops of the new size
// (the screen itself is kept).
void nvt_resize();
int nvt_output(const uint8_t* bytes, int count);
int nvt_key(const KeyEvent* event);
