// The emulator table: five rows routing received bytes and keystrokes to
// the current emulator (the session's emulatorIndex).
#pragma once

#include "platform/console.h"

#include <cstdint>

struct EmulatorEntry {
    int32_t number;                                   // emulator number (row)
    int (*output)(const uint8_t* bytes, int count);   // network-output handler; returns count
    int (*keyboard)(const KeyEvent* key);             // keyboard handler; returns a status
};

constexpr int kEmulatorCount = 5;
extern EmulatorEntry emulator_table[kEmulatorCount];
extern const char* const emulator_names[kEmulatorCount];  // "vt220", "vt100", "ansi", "pxt", "nvt"

// Row of name (case-insensitive), or -1.
int emulator_lookup(const char* name);
