/*
 * Connects the terminal emulators to the running session through one constant table of functions
 * and references into g_session. Emulator code sends, ends the program, traces and logs through
 * the functions, and works on the session's own fields through the references.
 */
#include "telnet/session/emulator_link.h"

#include "telnet/emulation/message_box.h"
#include "telnet/session/exit.h"
#include "telnet/session/send.h"
#include "telnet/session/telnet_session.h"
#include "telnet/session/trace.h"

#include <cstdio>
#include <mutex>

// send_to_host goes into the table unconverted, so both sets of mode numbers must agree; a
// mismatch stops the build.
static_assert(int{HOST_SEND_USER} == int{SEND_USER} && int{HOST_SEND_PROTOCOL} == int{SEND_PROTOCOL} &&
              int{HOST_SEND_REPLY} == int{SEND_REPLY});

namespace {

// A box that ends the program leaves its text on the normal screen too.
void end(int status) {
    const char* text = message_box_ending_text();
    // The note must be left first, because telnet_exit does not return.
    if (text[0]) telnet_exit_note(text);
    telnet_exit(status);
}

void trace_line(const char* text) {
    TelnetSession& s = g_session;
    if (!s.traceOn) return;
    std::lock_guard<std::mutex> hold(s.traceLock);
    // Tested again under traceLock, so the pointer checked is the one written to, provided other
    // code changes it under that lock.
    if (!s.debugFile) return;
    std::fputs(text, s.debugFile);
    std::fflush(s.debugFile);
}

}  // namespace

// The entries are positional and must follow the member order of EmulatorHost; swapping two of the
// same type would still compile.
const EmulatorHost session_emulator_host{
    send_to_host,
    end,
    trace_line,
    log_char,
    g_session.terminalModes,
    g_session.screenRows,
    g_session.screenColumns,
    g_session.emulatorIndex,
    g_session.emulatorRestart,
    g_session.commandMode,
    g_session.autoWrap,
    g_session.sendCrLf,
    g_session.mapCr,
    g_session.noTranslation,
    g_session.logOn,
    g_session.noColor,
    g_session.mergeBackground,
    g_session.eraseWithCurrent,
    g_session.underlineColor,
    g_session.keyboardType,
    g_session.configFileName,
    g_session.printerName,
    g_session.backspaceSendsDelete,
    g_session.utf8Host,
    g_session.codePageLoaded,
    g_session.binaryOut,
};
