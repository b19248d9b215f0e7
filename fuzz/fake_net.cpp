/*
 * Swaps the entries of ntk::sys_ops for functions that play back a parsed list of events. start
 * fills g_events and installs the calls; from then on connect, accept, poll and the receives share
 * one cursor, g_next, and each decides whether the event under it is its own to take or stays for
 * another call. Sends take no event: they leave their bytes in g_sent, from which prepare builds
 * matching answers. The state is global and unlocked, and start leaves the blocking mode, the
 * accept callback and the stream list alone, so reset has to end each run.
 */
#include "fuzz/fake_net.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/sys.h"

namespace fakenet {

namespace {

// One step of the script. The payload is edited in place by prepare, and taken counts the bytes
// fake_recv has handed out, so one event can serve several reads.
struct Event {
    uint8_t kind;
    std::vector<uint8_t> bytes;
    size_t taken = 0;
};

std::vector<Event> g_events;
size_t g_next = 0;
sockaddr_in g_server{};
std::vector<uint8_t> g_sent;
std::vector<int> g_stream_fds;  // descriptors opened as streams
std::map<int, std::vector<uint8_t>> g_received;
bool g_blocking = false;
sockaddr_storage g_peer{};  // the address of the last connect
socklen_t g_peer_len = 0;
bool (*g_accept_peer)(sockaddr_storage*, socklen_t*) = nullptr;

int kind_of(const Event& e) { return e.kind & 7; }
// Looks without advancing; null means the script is over. The pointer survives a later ++g_next
// because g_events does not grow after start.
Event* peek() { return g_next < g_events.size() ? &g_events[g_next] : nullptr; }

bool is_stream(int fd) { return std::find(g_stream_fds.begin(), g_stream_fds.end(), fd) != g_stream_fds.end(); }

// The identifier and the question of the last query, over the payload.
void patch(std::vector<uint8_t>& p, size_t at) {
    // Needs a full 12-byte header in the query. The payload is overwritten, not grown: with at 2,
    // query byte 12 lands on payload byte 14, and what passes the end is dropped.
    if (g_sent.size() < 12 || p.size() < at + 2) return;
    p[at] = g_sent[0];
    p[at + 1] = g_sent[1];
    for (size_t i = 12; i < g_sent.size() && at + i < p.size(); ++i) p[at + i] = g_sent[i];
}

void prepare(Event& e) {
    if (e.taken != 0) return;
    // The prefix goes in before the patch, so the message then starts at offset 2. A 300-byte
    // payload gets 1, 44 in front; an empty one becomes two zero bytes and no longer reads as a
    // close.
    const size_t at = (kind_of(e) == 3 && (e.kind & 16)) ? 2 : 0;
    if (at == 2) {
        const size_t n = e.bytes.size();
        e.bytes.insert(e.bytes.begin(), {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    if (e.kind & 8) patch(e.bytes, at);
    e.kind &= 7;  // prepared once
}

int fake_socket(int, int type, int) {
    // A real descriptor gives each open socket its own number, which g_received and g_stream_fds
    // use as key. The mask strips flags such as SOCK_CLOEXEC from the type.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0 && (type & 0xF) == SOCK_STREAM) g_stream_fds.push_back(fd);
    return fd;
}

int fake_close(int fd) {
    // The system reuses descriptor numbers, so a stale entry would make a later datagram socket
    // count as a stream.
    g_stream_fds.erase(std::remove(g_stream_fds.begin(), g_stream_fds.end(), fd), g_stream_fds.end());
    return ::close(fd);
}

int fake_connect(int, const sockaddr* to, socklen_t len) {
    // The address is kept even when the connect is then refused; one too long for g_peer leaves
    // the former address in place.
    if (to != nullptr && len <= sizeof g_peer) {
        std::memcpy(&g_peer, to, len);
        g_peer_len = len;
    }
    if (Event* e = peek(); e && kind_of(*e) == 7) {
        ++g_next;
        errno = ECONNREFUSED;
        return -1;
    }
    return 0;
}

int fake_ok(int, const sockaddr*, socklen_t) { return 0; }
int fake_listen(int, int) { return 0; }
int fake_name(int, sockaddr* a, socklen_t* l) {
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(0x7F000001);
    me.sin_port = htons(40000);
    const socklen_t n = std::min<socklen_t>(*l, sizeof me);
    std::memcpy(a, &me, n);
    *l = sizeof me;
    return 0;
}
int fake_setsockopt(int, int, int, const void*, socklen_t) { return 0; }
// Every option reads as zero, which for SO_ERROR means that a connect succeeded.
int fake_getsockopt(int, int, int, void* v, socklen_t* l) {
    if (*l >= sizeof(int)) {
        *static_cast<int*>(v) = 0;
        *l = sizeof(int);
    }
    return 0;
}
int fake_shutdown(int, int) { return 0; }

// Keeps only the latest message. A stream message of 31 bytes that starts 0, 29 loses those two,
// so the identifier is at offset 0 for patch.
void note_sent(int fd, const void* b, size_t n) {
    const auto* p = static_cast<const uint8_t*>(b);
    g_sent.assign(p, p + n);
    // A DNS stream message leads with its length.
    if (is_stream(fd) && n >= 2 && static_cast<size_t>(p[0] << 8 | p[1]) == n - 2) g_sent.erase(g_sent.begin(), g_sent.begin() + 2);
}

ssize_t fake_send(int fd, const void* b, size_t n, int) {
    note_sent(fd, b, n);
    return static_cast<ssize_t>(n);
}
ssize_t fake_write(int fd, const void* b, size_t n) { return fake_send(fd, b, n, 0); }
ssize_t fake_sendto(int fd, const void* b, size_t n, int, const sockaddr*, socklen_t) { return fake_send(fd, b, n, 0); }

ssize_t fake_recv(int fd, void* b, size_t n, int) {
    Event* e = peek();
    if (!e || n == 0) return 0;  // the peer closed
    if (kind_of(*e) == 6) {
        ++g_next;
        errno = ECONNRESET;
        return -1;
    }
    // Kinds 4, 5 and 7. Without blocking the cursor stays, so repeated receives get EAGAIN until a
    // poll or connect takes the event.
    if (kind_of(*e) >= 4) {
        if (g_blocking) {
            errno = kind_of(*e) == 5 ? ENOMEM : EAGAIN;
            ++g_next;
            return -1;
        }
        errno = EAGAIN;
        return -1;
    }
    prepare(*e);
    // A 5-byte payload read with room for 3 gives 3, then 2, and only then moves the cursor.
    const size_t left = e->bytes.size() - e->taken;
    const size_t k = std::min(left, n);
    if (k == 0) {
        ++g_next;  // an empty event reads as the peer closing
        return 0;
    }
    std::memcpy(b, e->bytes.data() + e->taken, k);
    g_received[fd].insert(g_received[fd].end(), e->bytes.data() + e->taken, e->bytes.data() + e->taken + k);
    e->taken += k;
    if (e->taken >= e->bytes.size()) ++g_next;
    return static_cast<ssize_t>(k);
}
ssize_t fake_read(int fd, void* b, size_t n) { return fake_recv(fd, b, n, 0); }

ssize_t fake_recvfrom(int, void* b, size_t n, int, sockaddr* from, socklen_t* fl) {
    Event* e = peek();
    if (!e || kind_of(*e) > 2) {
        if (e && kind_of(*e) == 6) {
            ++g_next;
            errno = ECONNREFUSED;
        } else {
            errno = EAGAIN;
        }
        return -1;
    }
    prepare(*e);
    // A datagram is used up by one call, even when the caller's buffer is too short and the tail
    // is lost.
    ++g_next;
    sockaddr_in src = g_server;
    if (kind_of(*e) == 1) src.sin_port = htons(ntohs(src.sin_port) + 1);
    if (kind_of(*e) == 2) src.sin_addr.s_addr ^= htonl(1);
    if (from && fl) {
        const socklen_t k = std::min<socklen_t>(*fl, sizeof src);
        std::memcpy(from, &src, k);
        *fl = sizeof src;
    }
    const size_t k = std::min(n, e->bytes.size());
    if (k > 0) std::memcpy(b, e->bytes.data(), k);
    return static_cast<ssize_t>(k);
}

int fake_poll(pollfd* fds, nfds_t n, int) {
    Event* e = peek();
    // With blocking sockets the script's end is the peer's close, which a
    // poll reports as readable (the receive then reads the end).
    if ((!e && !g_blocking) || (e && kind_of(*e) == 4)) {
        if (e) ++g_next;
        return 0;
    }
    // Kinds 6 and 7 fall through and report ready, so the failure shows up in the call that
    // follows.
    if (e && kind_of(*e) == 5) {
        ++g_next;
        errno = ENOMEM;
        return -1;
    }
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = static_cast<short>(fds[i].events & (POLLIN | POLLOUT));
    return static_cast<int>(n);
}

int fake_accept(int, sockaddr* a, socklen_t* l) {
    if (!g_blocking) {
        errno = EAGAIN;
        return -1;
    }
    Event* e = peek();
    if (e && kind_of(*e) == 7) {
        ++g_next;
        errno = ECONNABORTED;
        return -1;
    }
    // From the server connected to last; a kind 2 event: from another host.
    const bool other = e && kind_of(*e) == 2;
    // Other kinds stay under the cursor as data for the new stream.
    if (other) ++g_next;
    if (g_accept_peer != nullptr) {
        sockaddr_storage from{};
        socklen_t n = 0;
        // The callback's address replaces the remembered one and stays for later accepts; on false
        // the former one is used.
        if (g_accept_peer(&from, &n)) {
            std::memcpy(&g_peer, &from, n);
            g_peer_len = n;
        }
    }
    if (a != nullptr && l != nullptr) {
        if (g_peer_len == 0) {
            (void)fake_name(-1, a, l);
        } else {
            const socklen_t n = std::min(*l, g_peer_len);
            std::memcpy(a, &g_peer, n);
            *l = g_peer_len;
        }
        // Only the caller's copy is altered, so the next accept again starts from the unchanged
        // g_peer.
        if (other && a->sa_family == AF_INET) reinterpret_cast<sockaddr_in*>(a)->sin_addr.s_addr ^= htonl(1);
        if (other && a->sa_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(a)->sin6_addr.s6_addr[15] ^= 1;
    }
    return fake_socket(a != nullptr ? a->sa_family : AF_INET, SOCK_STREAM, 0);
}

ssize_t fake_writev(int fd, const iovec* iov, int cnt) {
    size_t total = 0;
    for (int i = 0; i < cnt; ++i) total += iov[i].iov_len;
    // The return value counts all buffers, but only the first is remembered for answers and
    // last_sent.
    if (cnt > 0) note_sent(fd, iov[0].iov_base, iov[0].iov_len);
    return static_cast<ssize_t>(total);
}
ssize_t fake_sendmsg(int fd, const msghdr* m, int) { return fake_writev(fd, m->msg_iov, static_cast<int>(m->msg_iovlen)); }

}  // namespace

void start(const uint8_t* data, size_t size, const sockaddr_in& server) {
    g_events.clear();
    g_next = 0;
    g_sent.clear();
    g_received.clear();
    g_server = server;
    // One or two bytes left at the end make no event, and a length beyond the input is cut: 3, 1,
    // 0 asks for 256 bytes but takes 10 if 10 remain.
    while (size >= 3) {
        Event e;
        e.kind = data[0];
        size_t n = static_cast<size_t>(data[1]) << 8 | data[2];
        data += 3;
        size -= 3;
        n = std::min(n, size);
        e.bytes.assign(data, data + n);
        data += n;
        size -= n;
        g_events.push_back(std::move(e));
    }
    ntk::SysOps& o = ntk::sys_ops;
    o.socket = fake_socket;
    o.connect = fake_connect;
    o.bind = fake_ok;
    o.listen = fake_listen;
    o.accept = fake_accept;
    o.getsockname = fake_name;
    o.getpeername = fake_name;
    o.setsockopt = fake_setsockopt;
    o.getsockopt = fake_getsockopt;
    o.send = fake_send;
    o.recv = fake_recv;
    o.sendto = fake_sendto;
    o.recvfrom = fake_recvfrom;
    o.shutdown = fake_shutdown;
    o.close = fake_close;
    o.read = fake_read;
    o.write = fake_write;
    o.poll = fake_poll;
    o.writev = fake_writev;
    o.sendmsg = fake_sendmsg;
}

void blocking_peer(bool on) { g_blocking = on; }
void accept_from(bool (*peer)(sockaddr_storage*, socklen_t*)) { g_accept_peer = peer; }

void reset() {
    ntk::sys_ops = ntk::sys_ops_real;
    g_blocking = false;
    g_peer_len = 0;
    g_accept_peer = nullptr;
    // Forgets the stream numbers without closing the descriptors.
    g_stream_fds.clear();
}

// A descriptor that received nothing gets an empty entry. The reference holds until the next start
// clears the map.
const std::vector<uint8_t>& received(int fd) { return g_received[fd]; }

// The pointer is good until the next send or start; reset leaves the bytes readable.
const uint8_t* last_sent(size_t* size) {
    *size = g_sent.size();
    return g_sent.data();
}

}  // namespace fakenet
