// Query transport: datagrams with retries over the server list, a stream
// connection for long queries, truncated answers or on request (RFC 1035
// section 4.2, RFC 7766). Each transport is one exchange with one server
// that ends in a status; the loop above them only picks the server and
// the transport, and the reason of a failure goes up as a value.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hostres/internal.h"
#include "hostres/backend.h"

namespace hostres {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t header_size = 12;
constexpr int32_t max_datagram = 512;   // RFC 1035 section 2.3.4
constexpr int max_servers = 3;
constexpr uint8_t flag_tc = 0x02;       // TC, in byte 2 of the header

enum class Transport : uint8_t { udp, tcp };

// What one exchange with one server came to.
enum class Status : uint8_t {
    answer,     // an acceptable answer is in the caller's buffer
    truncated,  // an acceptable datagram answer with TC set
    timeout,    // the server was reached but gave no acceptable answer in time
    refused,    // nothing answers at the server's address
    failed,     // a socket call failed or the stream broke
};

struct Result {
    Status status;
    int error;       // socket error number of a failure, in the back end's form
    int32_t length;  // answer or truncated: bytes in the caller's buffer
    int server;      // index of the server that gave it
};

Result failure(Status s, int error) { return {s, error, -1, 0}; }

// The call's query, staged once for both transports: its two-byte stream
// length, then the query with an unpredictable identifier on the wire
// (RFC 5452 section 9.2). The caller's identifier goes back into the
// answer.
struct Query {
    uint8_t small[2 + max_datagram];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* framed = small;
    int32_t len = 0;
    uint16_t caller_id = 0;
    uint8_t* answer = nullptr;
    int32_t anslen = 0;
    const uint8_t* wire() const { return framed + 2; }
};

bool stage(Query& q, const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen) {
    if (msglen > max_datagram) {
        q.large.reset(new (std::nothrow) uint8_t[static_cast<size_t>(msglen) + 2]);
        if (!q.large) return false;
        q.framed = q.large.get();
    }
    putshort(static_cast<uint16_t>(msglen), q.framed);
    std::memcpy(q.framed + 2, msg, static_cast<size_t>(msglen));
    putshort(static_cast<uint16_t>(arc4random()), q.framed + 2);
    q.len = msglen;
    q.caller_id = _getshort(msg);
    q.answer = answer;
    q.anslen = anslen;
    return true;
}

// Values a caller may have written into _res are clamped, never trusted.
struct Limits {
    int nscount;
    int retry;
    int retrans;
};

Limits clamped_limits() {
    return {_res.nscount < 1 ? 1 : _res.nscount > max_servers ? max_servers : _res.nscount,
            _res.retry < 1 ? 1 : _res.retry, _res.retrans < 1 ? 1 : _res.retrans};
}

// The wait of one server in pass `pass` (from 0): the base time doubled
// per pass and shared among the servers, at least a second.
long wait_seconds(const Limits& lim, int pass) {
    const long seconds = pass > 31 ? 0 : (static_cast<long>(lim.retrans) << pass) / lim.nscount;
    return seconds < 1 ? 1 : seconds;
}

sockaddr_in server_address(int ns) {
    sockaddr_in server = _res.nsaddr_list[ns];
    // 0.0.0.0 means this host; name it so that the answer's source can be
    // compared.
    if (server.sin_addr.s_addr == 0) server.sin_addr.s_addr = __builtin_bswap32(0x7F000001);
    return server;
}

void close_kept(netdb_thread_state* ts) {
    if (ts->dns_socket >= 0) {
        net::sock_close(ts->dns_socket);
        ts->dns_socket = -1;
    }
}

long remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

// Waits until `s` is readable or the deadline passes: 1 ready, 0 timed out,
// -1 error.
int wait_readable(int s, Clock::time_point deadline) {
    const long ms = remaining_ms(deadline);
    if (ms == 0) return 0;
    int fds[1] = {s};
    const int r = net::sock_select_list(fds, 1, 0, 0, ms);
    return r > 0 ? 1 : r;
}

// Receives exactly n bytes from a stream before the deadline. On failure
// *err holds the reason.
bool recv_all(int s, uint8_t* buf, int32_t n, Clock::time_point deadline, int* err) {
    while (n > 0) {
        const int w = wait_readable(s, deadline);
        if (w <= 0) {
            *err = w == 0 ? variant.err_timedout : net::sock_error();
            return false;
        }
        const int r = net::recv(s, buf, n, 0);
        if (r <= 0) {
            *err = r == 0 ? variant.err_connreset : net::sock_error();
            return false;
        }
        buf += r;
        n -= r;
    }
    return true;
}

bool send_all(int s, const uint8_t* buf, int32_t n) {
    while (n > 0) {
        const int r = net::send(s, buf, n, 0);
        if (r <= 0) return false;
        buf += r;
        n -= r;
    }
    return true;
}

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// The end of the query's question section (an offset from its start), or
// -1 for a malformed query of the caller's own, which any answer may follow.
int32_t question_end(const uint8_t* q, int32_t qlen) {
    const int qd = _getshort(q + 4);
    const uint8_t* cp = q + header_size;
    for (int i = 0; i < qd; ++i) {
        const int32_t n = dn_skipname(cp, q + qlen);
        if (n < 0 || q + qlen - (cp + n) < 4) return -1;
        cp += n + 4;
    }
    return static_cast<int32_t>(cp - q);
}

// Compares one name of n bytes of the query with the answer's bytes at the
// same place: label lengths and pointers exactly, label octets without
// regard to case.
bool same_name(const uint8_t* q, const uint8_t* a, int32_t n) {
    int32_t i = 0;
    while (i < n) {
        const uint8_t len = q[i];
        if (a[i] != len) return false;
        ++i;
        if ((len & 0xC0) != 0) {  // a pointer ends the name
            for (; i < n; ++i)
                if (a[i] != q[i]) return false;
            break;
        }
        for (int32_t k = 0; k < len && i < n; ++k, ++i)
            if (lower(q[i]) != lower(a[i])) return false;
    }
    return true;
}

// RFC 5452 section 9.1: an answer must repeat the question, the names
// without regard to case, the types and classes exactly.
bool same_question(const uint8_t* q, int32_t qlen, const uint8_t* a, int32_t alen) {
    if (_getshort(a + 4) != _getshort(q + 4)) return false;
    const int32_t end = question_end(q, qlen);
    if (end < 0) return true;
    if (alen < end) return false;
    const uint8_t* cp = q + header_size;
    while (cp < q + end) {
        const int32_t n = dn_skipname(cp, q + end);
        const auto off = cp - q;
        if (!same_name(cp, a + off, n) || std::memcmp(cp + n, a + off + n, 4) != 0) return false;
        cp += n + 4;
    }
    return true;
}

// The acceptance test for an answer to the query `wire` (RFC 5452): its
// identifier, QR set and the same question.
bool is_answer_to(const uint8_t* wire, int32_t wirelen, const uint8_t* a, int32_t alen) {
    return alen >= header_size && _getshort(a) == _getshort(wire) && (a[2] & 0x80) &&
           same_question(wire, wirelen, a, alen);
}


// One exchange over a datagram socket kept in the thread's record.
Result udp_exchange(netdb_thread_state& ts, const Query& q, const sockaddr_in& server,
                    Clock::time_point deadline) {
    if (ts.dns_socket < 0) {
        const int s = net::socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return failure(Status::failed, net::sock_error());
        ts.dns_socket = s;
        ts.dns_socket_vc = false;
    }
    const int s = ts.dns_socket;
    const auto* to = reinterpret_cast<const sockaddr*>(&server);
    // Connected to this server, the socket hears the ICMP refusal of a
    // server with nothing listening, and the next one is asked at once
    // instead of after the time-out.
    if (net::connect(s, to, sizeof server) != 0 || net::sendto(s, q.wire(), q.len, 0, to, sizeof server) != q.len)
        return failure(Status::failed, net::sock_error());
    bool heard = false;  // a server that sent anything was reached
    for (;;) {
        const int w = wait_readable(s, deadline);
        if (w == 0) return failure(Status::timeout, variant.err_timedout);
        sockaddr_in from{};
        int fromlen = sizeof from;
        const int n = w < 0 ? -1 : net::recvfrom(s, q.answer, q.anslen, 0, reinterpret_cast<sockaddr*>(&from), &fromlen);
        if (n < 0)
            return heard ? failure(Status::timeout, variant.err_timedout)
                         : failure(Status::refused, variant.err_connrefused);
        heard = true;
        // Anything but the answer to this query from this server is an old
        // answer or a forgery (RFC 5452): keep waiting, but only until the
        // original deadline.
        if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port ||
            !is_answer_to(q.wire(), q.len, q.answer, n))
            continue;
        return {(q.answer[2] & flag_tc) ? Status::truncated : Status::answer, 0, n, 0};
    }
}

// The stream is checked as a datagram is (RFC 5452), but there is no other
// answer to wait for on it: a mismatch fails this server. When the
// caller's buffer cannot hold the question, the rest of it is read aside
// to compare; *left counts what is still unread.
bool stream_answer_accepted(int s, const Query& q, int32_t take, int32_t len, int32_t* left,
                            Clock::time_point deadline, int* err) {
    const int32_t need = question_end(q.wire(), q.len);
    bool accepted;
    if (take < need && len >= need) {
        std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
        if (!head) {
            *err = variant.err_connreset;
            return false;
        }
        std::memcpy(head.get(), q.answer, static_cast<size_t>(take));
        if (!recv_all(s, head.get() + take, need - take, deadline, err)) return false;
        *left -= need - take;
        accepted = is_answer_to(q.wire(), q.len, head.get(), need);
    } else {
        accepted = is_answer_to(q.wire(), q.len, q.answer, take);
    }
    if (!accepted) *err = variant.err_connreset;
    return accepted;
}

// Sends the framed query and reads one framed answer. An answer longer
// than the caller's buffer is cut to it with TC set, and the rest is read
// away so that a kept connection stays in step.
Result stream_round_trip(int s, const Query& q, Clock::time_point deadline) {
    if (!send_all(s, q.framed, q.len + 2)) return failure(Status::failed, net::sock_error());
    int err = 0;
    uint8_t lenbuf[2];
    if (!recv_all(s, lenbuf, 2, deadline, &err)) return failure(Status::failed, err);
    const int32_t len = _getshort(lenbuf);
    if (len < header_size) return failure(Status::failed, variant.err_connreset);
    const int32_t take = len > q.anslen ? q.anslen : len;
    int32_t left = len - take;
    if (!recv_all(s, q.answer, take, deadline, &err) ||
        !stream_answer_accepted(s, q, take, len, &left, deadline, &err))
        return failure(Status::failed, err);
    if (len > take) {
        q.answer[2] |= flag_tc;  // the caller sees only part of it
        uint8_t junk[512];
        while (left > 0) {
            const int32_t piece = left > 512 ? 512 : left;
            if (!recv_all(s, junk, piece, deadline, &err)) break;
            left -= piece;
        }
    }
    return {Status::answer, 0, take, 0};
}

// One exchange over a stream kept in the thread's record, connected first
// when there is none. A failed exchange drops the connection.
Result tcp_exchange(netdb_thread_state& ts, const Query& q, const sockaddr_in& server,
                    Clock::time_point deadline) {
    if (ts.dns_socket < 0) {
        const int s = net::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return failure(Status::failed, net::sock_error());
        if (!net::connect_within(s, server, remaining_ms(deadline))) {
            const int err = net::sock_error();
            net::sock_close(s);
            return failure(err == variant.err_connrefused ? Status::refused : Status::failed, err);
        }
        ts.dns_socket = s;
        ts.dns_socket_vc = true;
    }
    const Result r = stream_round_trip(ts.dns_socket, q, deadline);
    if (r.status != Status::answer) close_kept(&ts);
    return r;
}

using Exchange = Result (*)(netdb_thread_state&, const Query&, const sockaddr_in&, Clock::time_point);
constexpr Exchange exchanges[] = {udp_exchange, tcp_exchange};  // by Transport

// Up to `retry` passes over the servers on one transport, each pass from
// server `first` on. Ends at the first answer or truncated answer, else
// with the last failure; *reached tells whether a server timed out (was
// heard of, on datagrams).
Result run_passes(netdb_thread_state& ts, const Query& q, Transport t, int first, const Limits& lim,
                  bool* reached) {
    Result last = failure(Status::timeout, variant.err_timedout);
    for (int pass = 0; pass < lim.retry; ++pass) {
        const auto wait = std::chrono::seconds(wait_seconds(lim, pass));
        for (int i = 0; i < lim.nscount; ++i) {
            const int ns = (first + i) % lim.nscount;
            last = exchanges[static_cast<int>(t)](ts, q, server_address(ns), Clock::now() + wait);
            last.server = ns;
            if (last.status == Status::answer || last.status == Status::truncated) return last;
            if (last.status == Status::timeout) *reached = true;
        }
    }
    return last;
}

}  // namespace

void _res_close() {
    if (netdb_thread_state* ts = get_thread_state()) close_kept(ts);
}

SendResult send_query(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return {-1, 0};
    if (!(_res.options & RES_INIT) && res_init() == -1) return {-1, 0};
    if (msg == nullptr || answer == nullptr || msglen < header_size || msglen > 0xFFFF ||
        anslen < header_size)
        return {-1, variant.err_fault};
    Query q;
    if (!stage(q, msg, msglen, answer, anslen)) return {-1, 0};
    const Limits lim = clamped_limits();

    Transport t = (_res.options & RES_USEVC) || msglen > max_datagram ? Transport::tcp : Transport::udp;
    if (ts->dns_socket >= 0 && ts->dns_socket_vc != (t == Transport::tcp)) close_kept(ts);
    bool reached = false;
    Result r = run_passes(*ts, q, t, 0, lim, &reached);
    // RFC 7766 section 5: a truncated answer is asked again over a stream,
    // of the server that truncated it first; full passes over streams
    // follow.
    if (r.status == Status::truncated && !(_res.options & RES_IGNTC)) {
        close_kept(ts);
        t = Transport::tcp;
        r = run_passes(*ts, q, t, r.server, lim, &reached);
    }

    if (r.status != Status::answer && r.status != Status::truncated) {
        close_kept(ts);
        // Datagrams tell only whether any server was heard of; a stream
        // tells what its last call met.
        if (t == Transport::tcp) return {-1, r.error};
        return {-1, reached ? variant.err_timedout : variant.err_connrefused};
    }
    putshort(q.caller_id, answer);
    if (!((_res.options & (RES_USEVC | RES_STAYOPEN)) && r.server == 0)) close_kept(ts);
    return {r.length, 0};
}

int32_t res_send(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen) {
    const SendResult r = send_query(msg, msglen, answer, anslen);
    if (r.length < 0 && r.error != 0) net::sock_set_error(r.error);
    return r.length;
}

}  // namespace hostres
