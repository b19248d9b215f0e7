// Fuzz target: arbitrary host bytes through the NVT row on the in-memory
// console. The first byte picks the screen size and UTF-8 host mode; the
// rest is fed in blocks whose sizes come from the data, so sequences and
// characters are split at arbitrary points.
#include "fuzz/emulator_feed.h"
#include "platform/console_memory.h"
#include "telnet/emulation/nvt.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/tests/recording_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    const bool wide = options & 0x08;
    const int rows = options & 0x10 ? 50 : 25;
    recording_host_install();
    memory_console_install(rows, wide ? 132 : 80);
    g_host.screenRows = rows;
    g_host.screenColumns = wide ? 132 : 80;
    g_host.emulatorIndex = EMU_NVT;
    g_host.emulatorRestart = 1;
    g_host.mapCr = options & 0x02 ? 1 : 0;
    g_host.utf8Host = options & 0x20 ? 1 : 0;
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    screen_init();
    g_nvt = NvtState{};

    feed_in_blocks(data, size, [](const uint8_t* p, int n) { nvt_output(p, n); });
    return 0;
}
