// Fuzz target: arbitrary host bytes through the PXT row on the in-memory
// console. The first byte picks the screen size and the display options;
// the rest is fed in blocks whose sizes come from the data, so sequences
// are split at arbitrary points.
#include "fuzz/emulator_feed.h"
#include "platform/console_memory.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    const bool wide = options & 0x08;
    recording_host_install();
    memory_console_install(options & 0x10 ? 50 : 25, wide ? 132 : 80);
    g_host.screenRows = options & 0x10 ? 50 : 25;
    g_host.screenColumns = wide ? 132 : 80;
    g_host.emulatorIndex = EMU_PXT;
    g_host.noColor = options & 0x02 ? 1 : 0;
    g_host.terminalModes = options & 0x04 ? 0u : uint32_t{MODE_COLOR_DISPLAY};
    g_host.emulatorRestart = 1;
    g_host.configFileName[0] = 0;
    g_host.utf8Host = options & 0x20 ? 1 : 0;  // UTF-8 host mode
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    screen_init();
    g_pxt = PxtState{};

    feed_in_blocks(data, size, [](const uint8_t* p, int n) { pxt_output(p, n); });
    return 0;
}
