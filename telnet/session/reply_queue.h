// Answers to the host made while the receive thread holds the screen
// (terminal reports, option replies, subnegotiations) are queued here and
// sent once the screen is free, without waiting: a host that floods
// report requests and never reads can then fill neither the screen lock
// nor the key loop, only this bounded queue, beyond which replies are
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// The queue holds at most this much; a reply that does not fit is dropped
// whole (a host that lets 64 KiB of answers pile up is not reading them).
constexpr size_t kReplyQueueMax = 64 * 1024;

// While one of these lives on a thread, that thread's sends other than
// user data are queued instead of sent.
class ReplyDeferral {
public:
    ReplyDeferral();
    ~ReplyDeferral();
    ReplyDeferral(const ReplyDeferral&) = delete;
    ReplyDeferral& operator=(const ReplyDeferral&) = delete;
};

// True when this thread defers its replies.
bool reply_queue_deferring();
// Appends one reply (dropped whole when it does not fit); returns count.
int reply_queue_put(const uint8_t* bytes, int count);
// Sends what the socket takes now without waiting, unless another thread
// is sending (it drains the queue itself first).
void reply_queue_flush(int socket);
// Sends all that is queued, waiting as a blocking send does; the caller
// holds reply_send_mutex. Returns false when the socket failed.
bool reply_queue_drain(int socket);
// Held around every send on the connection, so that a reply is never
// split by other bytes.
std::mutex& reply_send_mutex();
// Forgets the queue (a connection ends).
void reply_queue_clear();
// Replies dropped since the last clear (tests, trace).
size_t reply_queue_dropped();
