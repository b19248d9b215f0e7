// The protocol engine fed arbitrary blocks, split anywhere, with the real
// emulators of the table drawing on the in-memory console, a recording
// send and a test authentication module loaded for the AUTHENTICATION
// subnegotiations. Input: one flags byte, then blocks as (length byte,
// bytes).
#include "platform/console_memory.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt220.h"
#include "telnet/session/auth.h"
#include "telnet/session/emulator_link.h"
#include "telnet/session/environ.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"
#include "testing/fake_send.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string g_etc, g_ini;

void remove_etc() {
    ::unlink(g_ini.c_str());
    ::rmdir(g_etc.c_str());
}

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // A private ETC whose profile names the test module for type 4
    // (KRYPTO), so that AUTHENTICATION IS/REPLY reach a loaded module.
    char dir[] = "/tmp/ntkit_fuzz_telnet_XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    g_etc = dir;
    g_ini = g_etc + "/NTKIT.INI";
    std::atexit(remove_etc);
    FILE* f = std::fopen(g_ini.c_str(), "w");
    if (!f) std::abort();
    std::fprintf(f, "[GSS]\nTNKRYPTODLL=%s\n", FUZZ_AUTHMOD);
    std::fclose(f);
    ::setenv("ETC", dir, 1);
    env_define("DISPLAY", "fuzz:0");
    env_define("HOME", "/home");
    env_export("HOME", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    emulator_host_install(&session_emulator_host);
    TelnetSession& s = g_session;
    uint8_t flags = size > 0 ? data[0] : 0;
    const int rows = (flags & 0x40) ? 24 : 25, columns = (flags & 0x80) ? 132 : 80;
    memory_console_install(rows, columns);
    s.screenRows = rows;
    s.screenColumns = columns;
    s.fullScreen = columns > 80;
    s.parserState = 0;
    s.subnegLength = 0;
    s.optionsRequested = (flags & 1) ? 0x80 : 0;
    s.optionsEnabled = 0;
    s.optionsRefused = 0;
    s.environOffered = (flags & 2) ? 1 : 0;
    s.emulatorChosen = (flags & 4) ? 1 : 0;
    s.emulatorIndex = (flags >> 3) % kEmulatorCount;
    s.emulatorRestart = 1;
    s.terminalModes = (flags & 0x20) ? uint32_t{MODE_COLOR_DISPLAY} : 0u;
    s.typeFirstRequest = 1;
    s.toggleFlags = 0;
    s.autoWrap = 1;
    s.configFileName[0] = 0;
    s.logOn = 0;
    s.traceOn = 0;
    std::snprintf(s.hostName, sizeof s.hostName, "fuzz.example");
    // Printouts go nowhere: a print request never asks or starts a spooler.
    std::snprintf(s.printerName, sizeof s.printerName, "/dev/null");
    g_screen.attribute = 7;
    g_screen.pendingCount = 0;
    g_screen.pendingWrap = false;
    g_screen.wrapAtMargin = false;
    screen_autoprint_row = nullptr;
    screen_init();
    printer_reset();
    vt220_state_clear();
    protocol_reset();
    environ_reset();
    auth_reset();
    g_sent.clear();
    g_sent_protocol.clear();

    size_t at = size > 0 ? 1 : 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        telnet_input(data + at, static_cast<int>(n));
        at += n;
        if (s.subnegLength > kSubnegMax || s.parserState > PS_SB_DISCARD_IAC) std::abort();
        if (s.emulatorIndex < 0 || s.emulatorIndex >= kEmulatorCount) std::abort();
        // Whatever the emulators did, the cursor is on the console.
        if (g_memory_console.cursorRow >= g_memory_console.rows ||
            g_memory_console.cursorCol >= g_memory_console.columns)
            std::abort();
    }
    printer_reset();
    auth_reset();
    return 0;
}
