/*
 * Gives the emulators a working host table before a session installs one, and goes back to it on a
 * null install.
 */
#include "telnet/emulation/host.h"

#include <cstdlib>

namespace {

// Until a session installs its table the emulators run detached: replies go
// nowhere and the settings are the session's defaults.
struct Detached {
    uint32_t modes = 0;
    // zero backs mapCr, noTranslation, logOn and utf8Host, which the table exposes only as const.
    int32_t rows = 25, columns = 80, index = 0, zero = 0, one = 1, underline = 2, keyboard = 1;
    std::atomic<int32_t> restart{1}, commandMode{0}, binaryOut{0};
    int16_t autoWrap = 1;
    int32_t noColor = 0, merge = 0, eraseCurrent = 0, crlf = 1, backspaceDel = 1;
    uint8_t codePageLoaded = 0;
    char configFile[1] = "";
    char printer[82] = "PRN";
} g_detached;

int drop(const uint8_t*, int count, int) { return count; }
// A status of -1 becomes exit code 255.
void end(int status) { std::exit(status < 0 ? 255 : status); }
void no_trace(const char*) {}
void no_log(uint8_t) {}

// Entries are positional and must follow EmulatorHost's member order; swapped int32_t neighbours
// could still compile.
const EmulatorHost kDetached{
    drop, end, no_trace, no_log,
    g_detached.modes, g_detached.rows, g_detached.columns, g_detached.index,
    g_detached.restart, g_detached.commandMode, g_detached.autoWrap,
    g_detached.crlf, g_detached.zero, g_detached.zero, g_detached.zero,
    g_detached.noColor, g_detached.merge, g_detached.eraseCurrent,
    g_detached.underline, g_detached.keyboard, g_detached.configFile, g_detached.printer,
    g_detached.backspaceDel, g_detached.zero, g_detached.codePageLoaded, g_detached.binaryOut,
};

}  // namespace

const EmulatorHost* g_emulator_host = &kDetached;

// Keeps the pointer, not a copy, so the table must outlive its use.
void emulator_host_install(const EmulatorHost* host) { g_emulator_host = host ? host : &kDetached; }

// The abort keeps the noreturn promise if an installed exit handler returns.
void emu_exit(int status) {
    emu_host().exit(status);
    std::abort();
}
