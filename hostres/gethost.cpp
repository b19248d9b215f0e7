// Host lookup over DNS with the hosts file as fallback, and the answer
// parser. The query layer (res_query, the search list, the alias file) is
// res_query.cpp.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <arpa/inet.h>
#include <strings.h>

#include <new>

#include "hostres/internal.h"
#include "hostres/backend.h"

namespace hostres {

namespace {

constexpr int32_t header_size = 12;
constexpr int c_in = 1, t_a = 1, t_cname = 5, t_ptr = 12, t_aaaa = 28;
// A stream answer may hold up to 65535 bytes (RFC 1035 section 4.2.2): a
// long CNAME chain does not fit the 1024 bytes of a datagram-era buffer.
constexpr int answer_buf_size = 65536;

// Copies a name into the area's official-name buffer, cut to fit.
char* copy_official(const HostArea& area, const char* name) {
    const size_t n = strnlen(name, area.name_size - 1);
    std::memcpy(area.name_buf, name, n);
    area.name_buf[n] = '\0';
    return area.name_buf;
}

// Bounded reader over one message: every fetch checks what is left.
struct Reader {
    const uint8_t* msg;
    const uint8_t* eom;
    const uint8_t* cp;
    // Moves cp only on success, so a failed skip leaves the position unchanged.
    bool skip_name() {
        const int32_t n = dn_skipname(cp, eom);
        if (n < 0) return false;
        cp += n;
        return true;
    }
    // Relies on cp never passing eom: a negative difference would turn into a huge size_t and the
    // check would pass.
    bool has(size_t n) const { return static_cast<size_t>(eom - cp) >= n; }
};

}  // namespace

namespace {

// RFC 1034 section 3.6.2 asks zones to avoid chains, and recursive servers
// stop following one after 8 to 16 links; yet zones with chains of 60 are
// met, and an answer may carry them whole. Past 100 links the chain serves
// no configuration, and the loop check (each target against every name
// before it, re-read from the message) stays within about 5000 name
// expansions.
constexpr int max_cname_chain = 100;

// Offsets of the chain's targets in the message, for the loop check.
struct Chain {
    const uint8_t* msg;
    const uint8_t* eom;
    const char* asked;
    uint16_t target_at[max_cname_chain];
    int links = 0;
    // True when `name` is the asked name or a target already followed.
    bool seen(const char* name) const {
        if (strcasecmp(name, asked) == 0) return true;
        char earlier[1025];
        for (int i = 0; i < links; ++i)
            if (dn_expand(msg, eom, msg + target_at[i], earlier, sizeof earlier) >= 0 &&
                strcasecmp(name, earlier) == 0)
                return true;
        return false;
    }
};

// Copies a name into the area at *bp when it fits; null when it does not.
char* keep_name(const char* name, char** bp, char* bufend) {
    const size_t n = std::strlen(name) + 1;
    if (static_cast<size_t>(bufend - *bp) < n) return nullptr;
    char* at = *bp;
    std::memcpy(at, name, n);
    *bp += n;
    return at;
}

}  // namespace

int address_length(int32_t qtype) { return qtype == t_aaaa ? 16 : qtype == t_a ? 4 : 0; }

HostArea thread_area(netdb_thread_state* ts) {
    return HostArea{&ts->host,         ts->host_aliases, ts->h_addr_ptrs, ts->host_name_buf,
                    sizeof ts->host_name_buf, ts->hostbuf, variant.name_area_size};
}

hostent* parse_answer(const uint8_t* answer, int32_t anslen, const char* asked, bool inverse, int32_t qtype,
                      const HostArea& area, int32_t* error) {
    *error = TRY_AGAIN;
    if (answer == nullptr || anslen < header_size) return nullptr;
    Reader r{answer, answer + anslen, answer + header_size};
    int ancount = _getshort(answer + 6);
    int qdcount = _getshort(answer + 4);
    char* bp = area.buf;
    char* const bufend = area.buf + area.buf_size;
    // The name records must belong to: the name that was asked, then each
    // CNAME target. The answer's own question does not widen that, and an
    // answer without one gets no more than any other.
    char want[1025] = "";
    const bool have_want = asked != nullptr;
    if (have_want) std::snprintf(want, sizeof want, "%s", asked);
    char asked_copy[1025];
    std::snprintf(asked_copy, sizeof asked_copy, "%s", want);
    Chain chain{answer, r.eom, asked_copy, {}, 0};
    hostent& host = *area.host;
    host.h_name = nullptr;
    const int addr_len = address_length(qtype);

    if (qdcount != 0) {
        char question[1025];
        const int32_t n = dn_expand(answer, r.eom, r.cp, question, sizeof question);
        if (n < 0) {
            *error = NO_RECOVERY;
            return nullptr;
        }
        if (inverse) host.h_name = copy_official(area, question);
        r.cp += n;
        if (!r.has(4)) {
            *error = NO_RECOVERY;
            return nullptr;
        }
        r.cp += 4;
        while (--qdcount > 0) {
            if (!r.skip_name() || !r.has(4)) {
                *error = NO_RECOVERY;
                return nullptr;
            }
            r.cp += 4;
        }
    } else if (inverse) {
        *error = (answer[2] & 0x04) ? HOST_NOT_FOUND : TRY_AGAIN;
        return nullptr;
    }

    char** ap = area.aliases;
    char** hap = area.addrs;
    int naliases = 0, naddrs = 0;
    host.h_aliases = area.aliases;
    host.h_addr_list = area.addrs;
    host.h_addrtype = qtype == t_aaaa ? AF_INET6 : AF_INET;
    host.h_length = addr_len != 0 ? addr_len : 4;

    char owner[1025];
    bool foreign = false;  // a record of another name or class was passed over
    while (ancount-- > 0 && r.cp < r.eom) {
        const int32_t n = dn_expand(answer, r.eom, r.cp, owner, sizeof owner);
        if (n < 0) break;
        r.cp += n;
        if (!r.has(10)) break;
        const int type = _getshort(r.cp);
        const int cls = _getshort(r.cp + 2);
        const int dlen = _getshort(r.cp + 8);
        r.cp += 10;
        if (!r.has(static_cast<size_t>(dlen))) break;
        const uint8_t* rdata = r.cp;
        r.cp += dlen;
        // Records about other names (RFC 5452 section 9.1) are not ours.
        const bool ours = have_want && strcasecmp(owner, want) == 0;
        if (cls != c_in || !ours) {
            foreign = true;
            continue;
        }

        if (type == t_cname) {
            char target[1025];
            if (dn_expand(answer, r.eom, rdata, target, sizeof target) < 0) continue;
            // A target already in the chain is a loop; a chain past the
            // limit is no answer either. Both are final, not worth a retry.
            if (chain.seen(target) || chain.links >= max_cname_chain) {
                *error = NO_RECOVERY;
                return nullptr;
            }
            chain.target_at[chain.links++] = static_cast<uint16_t>(rdata - answer);
            if (naliases < max_aliases) {
                if (char* kept = keep_name(owner, &bp, bufend)) {
                    *ap++ = kept;
                    ++naliases;
                }
            }
            std::snprintf(want, sizeof want, "%s", target);
            continue;
        }
        if (type == t_ptr && inverse) {
            char target[1025];
            if (dn_expand(answer, r.eom, rdata, target, sizeof target) < 0) continue;
            host.h_name = copy_official(area, target);
            *ap = nullptr;
            return &host;
        }
        if (type != qtype || inverse || dlen != addr_len) continue;
        if (host.h_name == nullptr) host.h_name = copy_official(area, owner);
        // Addresses go on a 4-byte boundary of the name area.
        const size_t used = static_cast<size_t>(bp - area.buf);
        bp = area.buf + ((used + 3) & ~size_t{3});
        if (bp > bufend || static_cast<size_t>(bufend - bp) < static_cast<size_t>(addr_len)) break;
        if (naddrs >= max_addrs) continue;
        std::memcpy(bp, rdata, static_cast<size_t>(addr_len));
        *hap++ = bp;
        ++naddrs;
        bp += addr_len;
    }
    if (naddrs > 0) {
        *ap = nullptr;
        *hap = nullptr;
        *error = 0;
        return &host;
    }
    // A complete answer whose CNAME chain ends at a name without records
    // of the type is a NODATA answer (RFC 2308 section 2.2), not a reason
    // to ask again.
    // Only when every answer record was read (authority records may
    // follow) and each was the chain's own: records of other names make
    // it no such answer.
    if (chain.links > 0 && !inverse && ancount < 0 && !foreign && !(answer[2] & 0x02)) *error = NO_DATA;
    return nullptr;
}

hostent* getanswer(const uint8_t* answer, int32_t anslen, const char* asked, bool inverse, int32_t qtype) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    int32_t error = 0;
    hostent* h = parse_answer(answer, anslen, asked, inverse, qtype, thread_area(ts), &error);
    if (h == nullptr) set_h_errno(ts, error);
    return h;
}

namespace {

// One lookup's answer, on the heap: 64 KiB does not belong on the stack of
// a caller's thread.
std::unique_ptr<uint8_t[]> answer_buffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[answer_buf_size]); }

// A numeric host name is an address, never a name to ask (as inet_aton
// and inet_pton read them; a trailing dot makes it a name). Returns 1 and
// the entry for an address of the family, 0 for a numeric name that is no
// address of it (HOST_NOT_FOUND), -1 when the name is not numeric.
int numeric_host(netdb_thread_state* ts, const char* name, int32_t family, hostent** out) {
    *out = nullptr;
    bool digits_dots = std::isdigit(static_cast<unsigned char>(name[0])) != 0;
    if (digits_dots) {
        const char* cp = name;
        while (std::isdigit(static_cast<unsigned char>(*cp)) || *cp == '.') ++cp;
        digits_dots = *cp == '\0' && cp[-1] != '.';
    }
    const bool colon = std::strchr(name, ':') != nullptr;
    if (!digits_dots && !colon) return -1;
    int len = 0;
    if (family == AF_INET && digits_dots) {
        uint32_t a;
        if (inet_parse(name, &a)) {
            std::memcpy(ts->numeric_addr, &a, 4);
            len = 4;
        }
    } else if (family == AF_INET6 && colon) {
        if (::inet_pton(AF_INET6, name, ts->numeric_addr) == 1) len = 16;
    }
    if (len == 0) {
        set_h_errno(ts, HOST_NOT_FOUND);
        return 0;
    }
    hostent& h = ts->host;
    h.h_name = copy_official(thread_area(ts), name);
    ts->host_aliases[0] = nullptr;
    h.h_aliases = ts->host_aliases;
    h.h_addrtype = family;
    h.h_length = len;
    ts->h_addr_ptrs[0] = reinterpret_cast<char*>(ts->numeric_addr);
    ts->h_addr_ptrs[1] = nullptr;
    h.h_addr_list = ts->h_addr_ptrs;
    *out = &h;
    return 1;
}

int32_t query_type(int32_t family) { return family == AF_INET ? t_a : family == AF_INET6 ? t_aaaa : 0; }

}  // namespace

hostent* gethostbyname2(const char* name, int32_t family) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || name == nullptr) return nullptr;
    const int32_t qtype = query_type(family);
    if (qtype == 0) {
        set_h_errno(ts, NO_RECOVERY);
        return nullptr;
    }
    hostent* numeric;
    if (numeric_host(ts, name, family, &numeric) >= 0) return numeric;
    const std::unique_ptr<uint8_t[]> answer = answer_buffer();
    if (!answer) {
        set_h_errno(ts, TRY_AGAIN);
        return nullptr;
    }
    QueryStatus st;
    const int32_t n = res_search(name, c_in, qtype, answer.get(), answer_buf_size, st);
    publish_lookup(ts, st, true);
    if (n < 0) return _gethtbyname2(name, family);
    return getanswer(answer.get(), n < answer_buf_size ? n : answer_buf_size, st.asked_known ? st.asked : nullptr,
                     false, qtype);
}

hostent* gethostbyname(const char* name) { return gethostbyname2(name, AF_INET); }

hostent* gethostbyaddr(const char* addr, int32_t len, int32_t type) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || addr == nullptr) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(addr);
    // The reverse name needs exactly the bytes of the family's address.
    char qbuf[80];
    if (type == AF_INET && len == 4) {
        std::snprintf(qbuf, sizeof qbuf, "%u.%u.%u.%u.in-addr.arpa", b[3], b[2], b[1], b[0]);
    } else if (type == AF_INET6 && len == 16) {
        // RFC 3596 section 2.5: one label per nibble, lowest first.
        static const char hex[] = "0123456789abcdef";
        char* q = qbuf;
        for (int i = 15; i >= 0; --i) {
            *q++ = hex[b[i] & 0xF];
            *q++ = '.';
            *q++ = hex[b[i] >> 4];
            *q++ = '.';
        }
        std::memcpy(q, "ip6.arpa", 9);
    } else {
        return nullptr;
    }
    const std::unique_ptr<uint8_t[]> answer = answer_buffer();
    if (!answer) return nullptr;
    QueryStatus st;
    const int32_t n = res_query(qbuf, c_in, t_ptr, answer.get(), answer_buf_size, st);
    publish_lookup(ts, st, false);
    if (n < 0) return _gethtbyaddr(addr, len, type);
    hostent* h = getanswer(answer.get(), n < answer_buf_size ? n : answer_buf_size, st.asked_known ? st.asked : nullptr,
                           true);
    if (h == nullptr) return nullptr;
    h->h_addrtype = type;
    h->h_length = len;
    std::memcpy(ts->numeric_addr, addr, static_cast<size_t>(len));
    ts->h_addr_ptrs[0] = reinterpret_cast<char*>(ts->numeric_addr);
    ts->h_addr_ptrs[1] = nullptr;
    h->h_addr_list = ts->h_addr_ptrs;
    return h;
}

}  // namespace hostres
