// Signals: Ctrl-C sends an urgent interrupt byte to the host; SIGTERM and
// SIGHUP end the program through the one exit path. A dedicated thread
// takes them with sigwait, so nothing runs in signal context.
#include "telnet/session/connection.h"

#include "platform/console_terminal.h"
#include "platform/sock.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/exit.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

sigset_t handled_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void signal_main() {
    sigset_t set = handled_set();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGINT) {
            TelnetSession& s = g_session;
            if (!s.commandMode && (s.toggleFlags & TOGGLE_CONNECTED)) {
                // In the byte stream: a server that does not read urgent
                // data in line (most Linux telnetd) would never see an
                // urgent byte. Not traced, not echoed.
                const uint8_t intr = 0x03;
                sockcore::send(s.socket, &intr, 1, 0);
            }
            continue;
        }
        telnet_exit(128 + sig);
    }
}

// First clean-up step of telnet_exit: the screen becomes ours (a thread
// drawing now finishes its block first), then the files are flushed.
void take_screen() {
    using namespace std::chrono;
    auto until = steady_clock::now() + seconds(1);
    while (!g_screen.screenLock.try_lock()) {
        if (steady_clock::now() > until) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    TelnetSession& s = g_session;
    if (s.debugFile) std::fflush(s.debugFile);
    if (s.logFile) std::fflush(s.logFile);
}

}  // namespace

void connection_install_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    sigset_t set = handled_set();
    // Blocked here, so every thread started later leaves them to sigwait.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(signal_main).detach();
    telnet_at_exit(take_screen);
    // SIGWINCH reaches us through the terminal back end's key reads.
    console_terminal_on_resize(naws_window_changed);
}
