#include "telnet/session/send.h"

#include "platform/sock.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/reply_queue.h"
#include "telnet/session/telnet_session.h"
#include "telnet/session/trace.h"

#include <mutex>

int send_to_host(const uint8_t* bytes, int count, int protocol) {
    TelnetSession& s = g_session;
    if (count <= 0) return 0;
    if (s.traceOn) trace_dump(1, bytes, count);
    if (s.localEcho && protocol == SEND_USER) {
        // Echo through the emulator in use, so CR and LF move the cursor.
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        emulator_table[s.emulatorIndex].output(bytes, count);
    }
    // The receive thread holds the screen: its answers wait in the queue.
    if (protocol != SEND_USER && reply_queue_deferring()) return reply_queue_put(bytes, count);
    std::lock_guard<std::mutex> sending(reply_send_mutex());
    // Replies still queued go first, so that bytes keep their order.
    reply_queue_drain(s.socket);
    int sent = 0;
    while (sent < count) {
        int n = sockcore::send(s.socket, bytes + sent, count - sent, 0);
        if (n > 0) {
            sent += n;
            continue;
        }
        int err = sockcore::sock_error();
        if (n < 0 && err == sockcore::SOCK_EINTR) continue;
        if (n < 0 && err == sockcore::SOCK_ENOTSOCK) message_box("Error: Socket send error!", 1, 0);
        return sent > 0 ? sent : -1;
    }
    return sent;
}
