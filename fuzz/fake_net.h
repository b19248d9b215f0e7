// A scripted network for fuzz targets: the system-call table is pointed at
// calls that take what the peer "sends" from the fuzzer's bytes. Nothing
// leaves the process; sockets are descriptors of /dev/null.
//
// The script is a list of events, each a kind byte, a two-byte length and
// that many bytes of payload:
//   kind & 7: 0 datagram from the server, 1 datagram from the server's
//             address but another port, 2 datagram from another address,
//             3 stream bytes, 4 the next wait times out, 5 the next wait
//             fails, 6 the next receive fails (connection reset), 7 the
//             next connect is refused.
//   kind & 8: the payload's first two bytes become the identifier of the
//             last query sent, and the query's question is copied over the
//             payload from offset 12 (so that answers can be accepted).
//   kind & 16: (stream) the payload is preceded by its own length as two
//             bytes, as a DNS stream message.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakenet {

// Points ntk::sys_ops at the script (data is not copied: keep it alive
// until reset()). server is the address datagrams come from.
void start(const uint8_t* data, size_t size, const sockaddr_in& server);
// Blocking sockets, as a program that polls little sees them (off by
// default): the end of the script reads as the peer's close, to poll too;
// a receive that meets a wait event (kinds 4, 5, 7) takes it, as
// a receive with a time bound (SO_RCVTIMEO) does, failing with ENOMEM for
// kind 5 and EAGAIN otherwise; accept gives a new stream (the server
// connected), or takes a kind 7 event and fails with ECONNABORTED. Off:
// a receive leaves wait events to the next poll, and accept always fails
// with EAGAIN.
void blocking_peer(bool on);
// With blocking_peer: where accepted connections come from (the program's
// own idea of its server); without it, the address of the last connect.
void accept_from(bool (*peer)(sockaddr_storage* addr, socklen_t* len));
// Restores the real calls.
void reset();
// Bytes of the last message sent on any socket (a stream's length prefix
// removed) and its size.
const uint8_t* last_sent(size_t* size);
// Every byte the stream receives on fd handed out since start().
const std::vector<uint8_t>& received(int fd);

}  // namespace fakenet
