// The receive thread, and close and quit, which end it. The thread owns its
// connection: it is told to stop by a flag checked in its wait and after
// every receive, and close joins it before any state is reset, so exactly
// one reader exists per connection.
#include "telnet/session/connection.h"

#include "platform/console_terminal.h"
#include "platform/sock.h"
#include "telnet/emulation/keyboard.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/nvt.h"
#include "telnet/emulation/printer.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/auth.h"
#include "telnet/session/environ.h"
#include "telnet/session/exit.h"
#include "telnet/session/reply_queue.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"
#include "telnet/session/trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kReceiveSize = 2048;
constexpr auto kPauseStep = std::chrono::milliseconds(100);

std::atomic<bool> g_stop{false};

bool held_back() { return g_session.commandMode && !g_stop.load(); }

// The host ended the connection or receiving failed.
// Everything the host sent before is on the screen, and that screen is
// written to the normal screen when the terminal is given back.
[[noreturn]] void connection_lost(int fd, int n) {
    TelnetSession& s = g_session;
    int err = sockcore::sock_error();
    {
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        s.eraseWithCurrent = 1;
        screen_flush();
        if (s.modeChanged) con_set_mode(&s.savedMode);
        con_refresh();
    }
    console_terminal_keep_screen();
    if (n == 0) {
        sockcore::shutdown(fd, SHUT_RDWR);
        sockcore::sock_close(fd);
        // The program ends here: hostName is left as it is, since the main
        // thread may be reading it (status, the trace) while this thread
        // runs.
        s.toggleFlags &= ~TOGGLE_CONNECTED;
        telnet_exit_note("Connection closed.");
        telnet_exit(0);
    }
    char text[128];
    if (err == sockcore::SOCK_ECONNRESET)
        std::snprintf(text, sizeof text, "Connection closed by remote host.");
    else
        std::snprintf(text, sizeof text, "RECEIVE: %s", sockcore::sock_strerror(err));
    message_box(text, 1, 0);
    telnet_exit(-1);
}

void receive_main(int fd) {
    uint8_t buffer[kReceiveSize];
    for (;;) {
        while (held_back()) std::this_thread::sleep_for(kPauseStep);
        if (g_stop) return;
        int n = sockcore::recv(fd, buffer, kReceiveSize, 0);
        if (g_stop && n <= 0) return;
        if (n < 0 && sockcore::sock_error() == sockcore::SOCK_EINTR) continue;
        // Also in command mode, where the main thread turns the trace: the
        // switch is looked at under the trace lock. Bytes that came in are
        // traced even when a close is stopping this thread.
        trace_dump(0, buffer, n > 0 ? n : 0);
        if (g_stop) return;
        if (n <= 0) connection_lost(fd, n);
        for (;;) {
            std::unique_lock<std::recursive_mutex> hold(g_screen.screenLock);
            // Command mode may have begun while we were in recv: keep the
            // block until the session view is back.
            if (!held_back()) {
                ReplyDeferral defer;
                telnet_input(buffer, n);
                break;
            }
            hold.unlock();
            std::this_thread::sleep_for(kPauseStep);
        }
        // Answers go out with the screen free and without waiting.
        reply_queue_flush(fd);
        if (g_stop) return;
    }
}

// Per-connection state back to what a new connection starts with.
void reset_connection_state() {
    TelnetSession& s = g_session;
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    s.parserState = PS_DATA;
    s.subnegLength = 0;
    reply_queue_clear();
    s.terminalModes &= MODE_COLOR_DISPLAY;
    s.terminalTypeName[0] = 0;
    s.emulatorRestart = 1;
    s.emulatorChosen = 0;
    s.typeFirstRequest = 1;
    s.optionsRequested = 0;
    s.optionsEnabled = 0;
    s.optionsRefused = 0;
    s.sendCrLf = 1;
    s.localEcho = 1;
    s.mapCr = 0;
    // The emulators start over: keymap, printer, and the NVT parser.
    keymap_release();
    printer_reset();
    g_nvt.state = NVT_GROUND;
    protocol_reset();
    environ_reset();
    env_clear_requested();
    // A context made for one host never serves the next.
    auth_reset();
    attribute_reset();
    screen_set_attribute(7);
}

}  // namespace

bool receive_start() {
    TelnetSession& s = g_session;
    g_stop = false;
    try {
        s.receiveThread = std::thread(receive_main, static_cast<int>(s.socket));
    } catch (...) {
        return false;
    }
    return true;
}

void receive_stop() {
    TelnetSession& s = g_session;
    g_stop = true;
    // Wakes a recv that is waiting for data.
    sockcore::shutdown(s.socket, SHUT_RDWR);
    if (s.receiveThread.joinable()) {
        if (s.receiveThread.get_id() == std::this_thread::get_id())
            s.receiveThread.detach();
        else
            s.receiveThread.join();
    }
}

void receive_pause() {
    g_session.commandMode = 1;
    // Once the screen lock has been ours, a block in progress has finished
    // and any later one sees commandMode.
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
}

void session_clear_screen() {
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    uint8_t blank[2];
    screen_blank_cell(blank);
    screen_fill_all(blank[0], blank[1]);
    CursorPos home{0, 0};
    screen_set_cursor(&home);
    con_set_cursor(0, 0);
    con_refresh();
}

void session_restore_screen() {
    TelnetSession& s = g_session;
    std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
    if (s.modeChanged) con_set_mode(&s.savedMode);
    session_clear_screen();
}

int telnet_close() {
    TelnetSession& s = g_session;
    if (!(s.toggleFlags & TOGGLE_CONNECTED)) {
        session_printf("%s\n", "?Need to be connected first.");
        return 0;
    }
    s.toggleFlags &= ~TOGGLE_CONNECTED;
    session_printf("%s\n", "Connection closed.");
    // The receive thread reads hostName (its trace): cleared once it is gone.
    receive_stop();
    s.hostName[0] = 0;
    sockcore::sock_close(s.socket);
    s.socket = -1;
    reset_connection_state();
    return 0;
}

int telnet_quit() {
    TelnetSession& s = g_session;
    session_clear_screen();
    if (s.modeChanged) con_set_mode(&s.savedMode);
    if (s.toggleFlags & TOGGLE_CONNECTED) {
        session_puts("Connection closed.\n");
        s.toggleFlags &= ~TOGGLE_CONNECTED;
        receive_stop();
        sockcore::sock_close(s.socket);
    }
    telnet_exit(1);
}
