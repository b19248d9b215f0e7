#include "telnet/session/send.h"

#include "platform/sock.h"
#include "telnet/emulation/emulator.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/reply_queue.h"
#include "telnet/session/telnet_session.h"
#include "telnet/session/trace.h"

#include <cstring>
#include <mutex>

namespace {

int send_wire(const uint8_t* bytes, int count, int protocol);

// Data (typed or a terminal's reply) carries a 255 byte as IAC IAC (RFC 854;
// in TRANSMIT-BINARY too, RFC 856), or the host reads a command. Returns
// count when all of it went out.
int send_doubled(const uint8_t* bytes, int count, int protocol) {
    constexpr int kChunk = 1024;
    uint8_t wire[2 * kChunk];
    for (int done = 0; done < count;) {
        const int take = count - done < kChunk ? count - done : kChunk;
        int n = 0;
        for (int i = 0; i < take; ++i) {
            wire[n++] = bytes[done + i];
            if (bytes[done + i] == 0xFF) wire[n++] = 0xFF;
        }
        if (send_wire(wire, n, protocol) != n) return done > 0 ? done : -1;
        done += take;
    }
    return count;
}

}  // namespace

int send_to_host(const uint8_t* bytes, int count, int protocol) {
    TelnetSession& s = g_session;
    if (count <= 0) return 0;
    if (s.localEcho && protocol == SEND_USER) {
        // Echo through the emulator in use, so CR and LF move the cursor.
        std::lock_guard<std::recursive_mutex> hold(g_screen.screenLock);
        emulator_table[s.emulatorIndex].output(bytes, count);
    }
    if (protocol != SEND_PROTOCOL && std::memchr(bytes, 0xFF, static_cast<size_t>(count)))
        return send_doubled(bytes, count, protocol);
    return send_wire(bytes, count, protocol);
}

namespace {

// The bytes as they go on the wire: traced, then queued behind the
// receive thread's held answers or sent.
int send_wire(const uint8_t* bytes, int count, int protocol) {
    TelnetSession& s = g_session;
    if (s.traceOn) trace_dump(1, bytes, count);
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

}  // namespace
