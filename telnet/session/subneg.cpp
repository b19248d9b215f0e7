// Subnegotiations: terminal type (RFC 1091), window size (RFC 1073), and
// the hand-off of ENVIRON and AUTHENTICATION to their own modules.
#include "telnet/session/telnet_protocol.h"

#include "telnet/emulation/emulator.h"
#include "platform/console_terminal.h"
#include "telnet/emulation/nvt.h"
#include "telnet/emulation/pxt.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt100.h"
#include "telnet/emulation/vt220.h"
#include "telnet/session/auth.h"
#include "telnet/session/send.h"
#include "telnet/session/telnet_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t kTtypeIs = 0;
constexpr uint8_t kTtypeSend = 1;

int terminal_type(TelnetSession& s) {
    if (s.typeFirstRequest) {
        s.typeFirstRequest = 0;
        s.toggleFlags &= ~TOGGLE_TTYPE_DONE;
        if (!s.emulatorChosen) s.emulatorIndex = EMU_VT220;
        s.typeCycleStart = s.emulatorIndex;
    } else if (!(s.toggleFlags & TOGGLE_TTYPE_DONE)) {
        // RFC 1091: each further SEND asks for the next type; once the list
        // has gone round, the last one is repeated.
        s.emulatorRestart = 1;
        s.emulatorIndex = (s.emulatorIndex + 1) % kEmulatorCount;
        if (s.emulatorIndex == s.typeCycleStart) s.toggleFlags |= TOGGLE_TTYPE_DONE;
    }
    std::snprintf(s.terminalTypeName, sizeof s.terminalTypeName, "%s", emulator_names[s.emulatorIndex]);
    return send_subneg(OPT_TTYPE, kTtypeIs, reinterpret_cast<const uint8_t*>(s.terminalTypeName),
                       static_cast<int>(std::strlen(s.terminalTypeName)));
}

// Appends v as two bytes, high first, with a 255 doubled (RFC 1073).
int put16(uint8_t* out, int v) {
    int n = 0;
    for (uint8_t b : {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}) {
        out[n++] = b;
        if (b == TN_IAC) out[n++] = TN_IAC;
    }
    return n;
}

}  // namespace

int handle_subneg(const uint8_t* buffer, int length) {
    if (length < 2) return 0;
    TelnetSession& s = g_session;
    switch (buffer[0]) {
    case OPT_TTYPE:
        return buffer[1] == kTtypeSend ? terminal_type(s) : 0;
    case OPT_ENVIRON:
    case OPT_NEW_ENVIRON:
        if (!(s.optionsEnabled & option_bit(buffer[0]))) return 0;  // never agreed to
        return environ_subneg(buffer[0], buffer + 1, length - 1);
    case OPT_AUTH:
        return auth_subneg(buffer + 1, length - 1);
    default:
        return 0;
    }
}

// IAC SB NAWS columns rows IAC SE.
static int naws_send(int columns, int rows) {
    uint8_t b[3 + 8 + 2];
    int n = 0;
    b[n++] = TN_IAC;
    b[n++] = TN_SB;
    b[n++] = OPT_NAWS;
    n += put16(b + n, columns);
    n += put16(b + n, rows);
    b[n++] = TN_IAC;
    b[n++] = TN_SE;
    return send_to_host(b, n, 1) == n ? 0 : -1;
}

int naws_send_size() {
    TelnetSession& s = g_session;
    ModeRecord mode{};
    if (con_get_mode(&mode) == 0 && s.screenRows == 24 && s.emulatorIndex != EMU_VT220 &&
        s.emulatorIndex != EMU_VT100 && mode.rows == 25) {
        s.screenRows = 25;
        con_set_mode(&mode);
    }
    // The emulator's width: 132 while DECCOLM holds it.
    return naws_send(screen_columns(), s.screenRows);
}

void naws_window_changed(int rows, int columns) {
    TelnetSession& s = g_session;
    if (rows < 1 || columns < 1) return;
    // The screen follows the window, except in a size fixed by -h / -w.
    rows = s.fixedRows ? s.fixedRows : screen_follow_rows(rows);
    columns = s.fixedColumns ? s.fixedColumns : screen_follow_columns(columns);
    int width = columns;
    {
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        if (rows == s.screenRows && columns == s.screenColumns) return;
        // While the host holds 132-column mode the emulator keeps its 132
        // columns (a narrower window shows them clipped), while it holds
        // 80 on a wider screen its 80 (a wider window shows them at the
        // left); the window's own width is what a new session starts at.
        width = g_screen.wide ? kWideColumns : g_screen.narrow ? 80 : columns;
        const bool sameScreen = rows == s.screenRows && width == screen_columns();
        if (!sameScreen) {
            screen_flush();
            g_screen.pendingWrap = false;
            if (!console_terminal_fit(rows, width)) {
                ModeRecord mode{};
                con_get_mode(&mode);
                mode.rows = static_cast<uint16_t>(rows);
                mode.columns = static_cast<uint16_t>(width);
                if (con_set_mode(&mode) != 0) return;
            }
        }
        s.screenRows = rows;
        s.screenColumns = columns;
        if (sameScreen) return;  // nothing the host sees has changed
        // Every row's frame takes the new size: margins, last row and
        // column, tab stops of the new width. The screen keeps its text.
        vt_frame_reset(g_vt220);
        vt_frame_reset(g_vt100);
        nvt_resize();
        pxt_resize();
        CursorPos at{};
        screen_get_cursor(&at);
        screen_set_cursor(&at);  // held to the new size
    }
    if ((s.toggleFlags & TOGGLE_CONNECTED) && (s.optionsEnabled & OPTBIT_NAWS)) naws_send(width, rows);
}
