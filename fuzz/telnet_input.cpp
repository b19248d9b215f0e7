// The protocol engine fed arbitrary blocks, split anywhere, with a
// recording emulator and a recording send. Input: one flags byte, then
// blocks as (length byte, bytes).
#include "platform/console_memory.h"
#include "telnet/emulation/emulator.h"
#include "telnet/session/auth.h"
#include "telnet/session/emulator_link.h"
#include "telnet/session/environ.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"
#include "testing/fake_send.h"

#include <cstdlib>
#include <cstring>

namespace {

size_t g_shown = 0;

int recording_output(const uint8_t*, int count) {
    g_shown += static_cast<size_t>(count);
    return count;
}

void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // No profile, so no authentication module is ever loaded.
    ::setenv("ETC", "/nonexistent-ntkit-fuzz", 1);
    memory_console_install(25, 80);
    for (EmulatorEntry& e : emulator_table) e.output = recording_output;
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
    s.parserState = 0;
    s.subnegLength = 0;
    s.optionsRequested = (flags & 1) ? 0x80 : 0;
    s.optionsEnabled = 0;
    s.optionsRefused = 0;
    s.environOffered = (flags & 2) ? 1 : 0;
    s.emulatorChosen = (flags & 4) ? 1 : 0;
    s.emulatorIndex = (flags >> 3) % kEmulatorCount;
    s.typeFirstRequest = 1;
    s.toggleFlags = 0;
    s.screenRows = 25;
    s.screenColumns = 80;
    s.hostName[0] = 0;
    protocol_reset();
    environ_reset();
    auth_reset();
    g_sent.clear();
    g_sent_protocol.clear();
    g_shown = 0;

    size_t at = size > 0 ? 1 : 0;
    size_t fed = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        telnet_input(data + at, static_cast<int>(n));
        at += n;
        fed += n;
        if (s.subnegLength > kSubnegMax || s.parserState > PS_SB_DISCARD_IAC) std::abort();
        if (s.emulatorIndex < 0 || s.emulatorIndex >= kEmulatorCount) std::abort();
    }
    // Nothing shown that was not received.
    if (g_shown > fed) std::abort();
    return 0;
}
