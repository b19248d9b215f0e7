// The VT100 emulator (row "vt100"): its own record on the shared parser and
// frame of vt_frame.h, with the VT220's mode word layout (vt220.h). Its
// tables hold what the Part gives it beyond the shared rows: no
// user-defined keys, single shifts, printer or colour selection.
#pragma once

#include "telnet/emulation/vt220.h"
#include "telnet/emulation/vt_frame.h"

#include <cstdint>

struct Vt100State : VtFrame {};

extern Vt100State g_vt100;
extern const VtRow vt100_row;

int vt100_init();
// Resets the parser record to what a fresh process has (tests).
void vt100_state_clear();
