// Fuzz target: arbitrary host bytes through the VT220 and ANSI rows on the
// in-memory console. The first byte picks the row, the display options and
// UTF-8 host mode;
// the rest is fed in blocks whose sizes come from the data, so sequences
// are split at arbitrary points.
#include "fuzz/emulator_feed.h"
#include "platform/console_memory.h"
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/tests/recording_host.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t options = size > 0 ? data[0] : 0;
    const bool wide = options & 0x08;
    recording_host_install();
    memory_console_install(options & 0x10 ? 50 : 25, wide ? 132 : 80);
    g_host.screenRows = options & 0x10 ? 50 : 25;
    g_host.screenColumns = wide ? 132 : 80;
    g_host.emulatorIndex = options & 0x01 ? EMU_ANSI : EMU_VT220;
    g_host.noTranslation = options & 0x02 ? 1 : 0;
    g_host.terminalModes = options & 0x04 ? 0u : uint32_t{MODE_COLOR_DISPLAY};
    g_host.utf8Host = options & 0x20 ? 1 : 0;  // UTF-8 host mode
    g_host.codePageLoaded = options & 0x40 ? 1 : 0;
    g_host.autoWrap = 1;
    g_host.emulatorRestart = 1;
    g_host.configFileName[0] = 0;
    // Printer output goes nowhere; the spooler is never started.
    std::snprintf(g_host.printerName, sizeof g_host.printerName, "/dev/null");
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_init();
    printer_reset();
    vt220_state_clear();
    g_sent.clear();
    g_sent_protocol.clear();

    feed_in_blocks(data, size, [](const uint8_t* p, int n) { vt220_output(p, n); });
    printer_reset();
    return 0;
}
