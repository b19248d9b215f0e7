// Output and keyboard handlers of the five emulator rows.
#pragma once

#include "platform/console.h"

#include <cstdint>

// These signatures must match the output and keyboard pointers of EmulatorEntry, because
// emulator_table stores the functions by address. Row numbers come from that table, not from the
// order here.
int vt220_output(const uint8_t* bytes, int count);
int vt220_keyboard(const KeyEvent* key);
int ansi_output(const uint8_t* bytes, int count);
int ansi_keyboard(const KeyEvent* key);
int vt100_output(const uint8_t* bytes, int count);
int vt100_keyboard(const KeyEvent* key);
int pxt_output(const uint8_t* bytes, int count);
int pxt_keyboard(const KeyEvent* key);
int nvt_output(const uint8_t* bytes, int count);
int nvt_keyboard(const KeyEvent* key);
