// Fuzz target: an arbitrary keymap file loaded for each emulator family.
// The first byte picks the family and the keyboard type; every message box
// is answered "y", and a message that would end the program ends only this
// input. Nothing may be filed outside the tables.
#include "platform/console_memory.h"
#include "telnet/emulation/keymap_file.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramEnded {};

void end_input(int) { throw ProgramEnded{}; }

EmulatorHost throwing_table() {
    EmulatorHost t = recording_host::kTable;
    t.exit = end_input;
    return t;
}

const char* const kStanzas[] = {"[VT100 KEYMAP]\n", "[VT220 KEYMAP]\n", "[ANSI KEYMAP]\n", "[PXT KEYMAP]\n"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "keymap-fuzz.cfg";  // in the harness's private directory
    static const EmulatorHost table = throwing_table();
    const uint8_t options = size > 0 ? data[0] : 0;
    recording_host_install();
    emulator_host_install(&table);
    memory_console_install(25, 80);
    screen_init();
    g_host.keyboardType = 1 + (options >> 4) % 15;
    std::snprintf(g_host.configFileName, sizeof g_host.configFileName, "%s", path.c_str());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    // One answer for every box the file can raise.
    for (int i = 0; i < 512; ++i) memory_console_push_key('y');
    try {
        (void)load_keymap(kStanzas[options & 3]);
    } catch (const ProgramEnded&) {
    }
    keymap_release();
    return 0;
}
