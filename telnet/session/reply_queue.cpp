#include "telnet/session/reply_queue.h"

#include "platform/sock.h"

#include <string>
#include <sys/socket.h>

namespace {

thread_local int t_deferring = 0;

std::mutex g_queueLock;  // guards g_queue and g_dropped
std::string g_queue;     // bytes not yet sent, oldest first
size_t g_dropped = 0;
std::mutex g_sendLock;

// Takes the queued bytes out; what is not sent goes back in front.
std::string take() {
    std::lock_guard hold(g_queueLock);
    std::string out;
    out.swap(g_queue);
    return out;
}

void put_back(const std::string& bytes, size_t from) {
    if (from >= bytes.size()) return;
    std::lock_guard hold(g_queueLock);
    g_queue.insert(0, bytes, from, std::string::npos);
}

// Sends from bytes; with wait clear, stops where the socket would block.
// Returns the bytes sent, or -1 when the socket failed.
long send_from(int socket, const std::string& bytes, bool wait) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const size_t chunk = bytes.size() - sent < 65536 ? bytes.size() - sent : 65536;
        const int n = sockcore::send(socket, bytes.data() + sent, static_cast<int>(chunk), wait ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int err = sockcore::sock_error();
        if (n < 0 && err == sockcore::SOCK_EINTR) continue;
        if (n < 0 && !wait && err == sockcore::SOCK_EWOULDBLOCK) break;
        put_back(bytes, sent);
        return -1;
    }
    put_back(bytes, sent);
    return static_cast<long>(sent);
}

}  // namespace

ReplyDeferral::ReplyDeferral() { ++t_deferring; }
ReplyDeferral::~ReplyDeferral() { --t_deferring; }

bool reply_queue_deferring() { return t_deferring > 0; }

int reply_queue_put(const uint8_t* bytes, int count) {
    if (count <= 0) return 0;
    std::lock_guard hold(g_queueLock);
    if (g_queue.size() + static_cast<size_t>(count) > kReplyQueueMax) {
        ++g_dropped;
        return count;
    }
    g_queue.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    return count;
}

void reply_queue_flush(int socket) {
    // A thread that holds the send lock is sending (perhaps blocked by a
    // host that does not read): it drains the queue before its own bytes.
    std::unique_lock send(g_sendLock, std::try_to_lock);
    if (!send.owns_lock()) return;
    const std::string bytes = take();
    if (!bytes.empty()) send_from(socket, bytes, false);
}

bool reply_queue_drain(int socket) {
    const std::string bytes = take();
    return bytes.empty() || send_from(socket, bytes, true) >= 0;
}

std::mutex& reply_send_mutex() { return g_sendLock; }

void reply_queue_clear() {
    std::lock_guard hold(g_queueLock);
    g_queue.clear();
    g_dropped = 0;
}

size_t reply_queue_dropped() {
    std::lock_guard hold(g_queueLock);
    return g_dropped;
}
