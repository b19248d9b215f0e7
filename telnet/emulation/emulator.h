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
// The program's rows.
extern const EmulatorEntry emulator_rows[kEmulatorCount];
// The rows in use: emulator_rows until a test installs its own table, as
// it installs its own console and host tables; null puts the program's
// rows back.
void emulator_table_install(const EmulatorEntry* rows);
extern const EmulatorEntry* const& emulator_table;
extern const char* const emulator_names[kEmulatorCount];  // "vt220", "vt100", "ansi", "pxt", "nvt"

// Row of name (case-insensitive), or -1.
int emulator_lookup(const char* name);
