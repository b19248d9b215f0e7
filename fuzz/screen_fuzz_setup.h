// The screen layer's state for a fuzz run, from the run's first byte:
// bit 2 wrap off, bit 3 erase with the current attribute, bit 4 wrap at
// once at the last column (the other bits choose the size).
#pragma once

#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

#include <cstdint>

inline bool screen_fuzz_setup(uint8_t setup, int rows, int columns) {
    recording_host_install();
    g_host.screenRows = rows;
    g_host.screenColumns = columns;
    g_host.autoWrap = (setup & 4) ? 0 : 1;
    g_host.eraseWithCurrent = (setup & 8) ? 1 : 0;
    g_screen.wrapAtMargin = (setup & 16) != 0;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.attribute = 7;
    return screen_init() != 0;
}
