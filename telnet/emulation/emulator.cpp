/*
 * Maps a terminal name to its row number and holds the replaceable table whose rows handle output
 * and keys.
 */
#include "telnet/emulation/emulator.h"

#include "telnet/emulation/handlers.h"

#include <strings.h>

// Table order is also the order terminal types are offered in (RFC 1091).
const EmulatorEntry emulator_rows[kEmulatorCount] = {
    {0, vt220_output, vt220_keyboard},
    {1, vt100_output, vt100_keyboard},
    {2, ansi_output, ansi_keyboard},
    {3, pxt_output, pxt_keyboard},
    {4, nvt_output, nvt_keyboard},
};

namespace {
const EmulatorEntry* g_rows = emulator_rows;
}  // namespace

// Bound to the pointer itself, so readers see a newly installed table but cannot reseat it.
const EmulatorEntry* const& emulator_table = g_rows;

void emulator_table_install(const EmulatorEntry* rows) { g_rows = rows ? rows : emulator_rows; }

// Positions match emulator_rows, so "ansi" gives row 2.
const char* const emulator_names[kEmulatorCount] = {"vt220", "vt100", "ansi", "pxt", "nvt"};

int emulator_lookup(const char* name) {
    for (int i = 0; i < kEmulatorCount; ++i)
        if (strcasecmp(name, emulator_names[i]) == 0) return i;
    return -1;
}
