// Query transport: datagrams with retries over the server list, a stream
// connection for long queries, truncated answers or on request (RFC 1035
// section 4.2, RFC 7766).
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

}  // namespace

void _res_close() {
    if (netdb_thread_state* ts = get_thread_state()) close_kept(ts);
}

int32_t res_send(const uint8_t* msg, int32_t msglen, uint8_t* answer, int32_t anslen) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
    if (msg == nullptr || answer == nullptr || msglen < header_size || msglen > 0xFFFF ||
        anslen < header_size) {
        net::sock_set_error(variant.err_fault);
        return -1;
    }

    // Values a caller may have written into _res are clamped, never trusted.
    const int nscount = _res.nscount < 1 ? 1 : _res.nscount > max_servers ? max_servers : _res.nscount;
    const int retry = _res.retry < 1 ? 1 : _res.retry;
    const int retrans = _res.retrans < 1 ? 1 : _res.retrans;

    bool v_circuit = (_res.options & RES_USEVC) || msglen > max_datagram;
    bool gotsomewhere = false;
    int terrno = variant.err_timedout;

    // Stage the query behind its two-byte stream length, with an
    // unpredictable identifier on the wire (RFC 5452 section 9.2); the
    // caller's identifier is put back into the answer.
    uint8_t small[2 + max_datagram];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* staged = small;
    if (msglen > max_datagram) {
        large.reset(new (std::nothrow) uint8_t[static_cast<size_t>(msglen) + 2]);
        if (!large) return -1;
        staged = large.get();
    }
    putshort(static_cast<uint16_t>(msglen), staged);
    std::memcpy(staged + 2, msg, static_cast<size_t>(msglen));
    const uint16_t wire_id = static_cast<uint16_t>(arc4random());
    putshort(wire_id, staged + 2);
    const uint8_t* wire = staged + 2;

    if (ts->dns_socket >= 0 && ts->dns_socket_vc != v_circuit) close_kept(ts);

    int32_t resplen = -1;
    int ns = 0;
    for (int pass = retry; pass > 0 && resplen < 0; --pass) {
        const int shift = retry - pass;
        long seconds = shift > 31 ? 0 : (static_cast<long>(retrans) << shift) / nscount;
        if (seconds < 1) seconds = 1;
        for (ns = 0; ns < nscount && resplen < 0; ++ns) {
            sockaddr_in server = _res.nsaddr_list[ns];
            // 0.0.0.0 means this host; name it so that the answer's source
            // can be compared.
            if (server.sin_addr.s_addr == 0) server.sin_addr.s_addr = __builtin_bswap32(0x7F000001);
            const auto deadline = Clock::now() + std::chrono::seconds(seconds);

            if (v_circuit) {
                if (ts->dns_socket < 0) {
                    const int s = net::socket(AF_INET, SOCK_STREAM, 0);
                    if (s < 0) {
                        terrno = net::sock_error();
                        continue;
                    }
                    if (!net::connect_within(s, server, remaining_ms(deadline))) {
                        terrno = net::sock_error();
                        net::sock_close(s);
                        continue;
                    }
                    ts->dns_socket = s;
                    ts->dns_socket_vc = true;
                }
                const int s = ts->dns_socket;
                uint8_t lenbuf[2];
                if (!send_all(s, staged, msglen + 2)) {
                    terrno = net::sock_error();
                    close_kept(ts);
                    continue;
                }
                if (!recv_all(s, lenbuf, 2, deadline, &terrno)) {
                    close_kept(ts);
                    continue;
                }
                const int32_t len = _getshort(lenbuf);
                const bool truncated = len > anslen;
                const int32_t take = truncated ? anslen : len;
                if (len < header_size || !recv_all(s, answer, take, deadline, &terrno)) {
                    if (len < header_size) terrno = variant.err_connreset;
                    close_kept(ts);
                    continue;
                }
                int32_t left = len - take;
                // The stream is checked as a datagram is (RFC 5452), but
                // there is no other answer to wait for on it: a mismatch
                // fails this server. When the caller's buffer cannot hold
                // the question, the rest of it is read aside to compare.
                bool accepted;
                const int32_t need = question_end(wire, msglen);
                if (truncated && take < need && len >= need) {
                    std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[static_cast<size_t>(need)]);
                    if (!head) {
                        close_kept(ts);
                        continue;
                    }
                    std::memcpy(head.get(), answer, static_cast<size_t>(take));
                    if (!recv_all(s, head.get() + take, need - take, deadline, &terrno)) {
                        close_kept(ts);
                        continue;
                    }
                    left -= need - take;
                    accepted = is_answer_to(wire, msglen, head.get(), need);
                } else {
                    accepted = is_answer_to(wire, msglen, answer, take);
                }
                if (!accepted) {
                    terrno = variant.err_connreset;
                    close_kept(ts);
                    continue;
                }
                if (truncated) {
                    answer[2] |= 0x02;  // TC: the caller sees only part of it
                    uint8_t junk[512];
                    int err;
                    while (left > 0) {
                        const int32_t piece = left > 512 ? 512 : left;
                        if (!recv_all(s, junk, piece, deadline, &err)) break;
                        left -= piece;
                    }
                }
                putshort(_getshort(msg), answer);
                resplen = take;
                break;
            }

            if (ts->dns_socket < 0) {
                const int s = net::socket(AF_INET, SOCK_DGRAM, 0);
                if (s < 0) continue;
                ts->dns_socket = s;
                ts->dns_socket_vc = false;
            }
            const int s = ts->dns_socket;
            // Connected to this server, the socket hears the ICMP refusal of
            // a server with nothing listening, and the next one is asked at
            // once instead of after the time-out.
            if (net::connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) continue;
            if (net::sendto(s, wire, msglen, 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) !=
                msglen)
                continue;
            bool to_stream = false;
            for (;;) {
                const int w = wait_readable(s, deadline);
                if (w < 0) break;
                if (w == 0) {
                    gotsomewhere = true;
                    break;
                }
                sockaddr_in from{};
                int fromlen = sizeof from;
                const int n = net::recvfrom(s, answer, anslen, 0, reinterpret_cast<sockaddr*>(&from), &fromlen);
                if (n < 0) break;
                gotsomewhere = true;
                // Anything but the answer to this query from this server is
                // an old answer or a forgery (RFC 5452): keep waiting, but
                // only until the original deadline.
                if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port ||
                    !is_answer_to(wire, msglen, answer, n))
                    continue;
                putshort(_getshort(msg), answer);
                if (!(_res.options & RES_IGNTC) && (answer[2] & 0x02)) {
                    to_stream = true;
                    break;
                }
                resplen = n;
                break;
            }
            if (resplen >= 0) break;
            if (to_stream) {
                close_kept(ts);
                v_circuit = true;
                pass = retry + 1;  // a full set of passes over streams follows
            }
        }
    }

    if (resplen < 0) {
        close_kept(ts);
        net::sock_set_error(v_circuit ? terrno : gotsomewhere ? variant.err_timedout : variant.err_connrefused);
        return -1;
    }
    if (!((_res.options & (RES_USEVC | RES_STAYOPEN)) && ns == 0)) close_kept(ts);
    return resplen;
}

}  // namespace hostres
