// Host lookup over DNS with the hosts file as fallback: the query layer,
// the search list, the alias file and the answer parser.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "hostres/internal.h"
#include "hostres/backend.h"

namespace hostres {

namespace {

// Resolves host names and IPv4 addresses through DNS and turns to the hosts file when the query
// step fails. A lookup by name goes through the alias file or the search list and ends in one
// query per candidate name; a reverse lookup queries directly. Each query leaves the name it put
// on the wire in the thread's record, and the parser takes only records that belong to that name
// or its CNAME targets. Parsing must therefore follow its query on the same thread, with no other
// query between. Results point into the thread's record, so a later lookup overwrites them.
constexpr int32_t header_size = 12;
constexpr int answer_buf_size = 1024;
constexpr int c_in = 1, t_a = 1, t_cname = 5, t_ptr = 12;

// RES_DEBUG trace lines on standard output.
[[gnu::format(printf, 1, 2)]] void debug(const char* fmt, ...) {
    if (!variant.debug_trace || !(_res.options & RES_DEBUG)) return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

// Copies a name into host_name_buf, cut to fit.
char* set_official(netdb_thread_state* ts, const char* name) {
    // Keeps at most 1023 bytes, which leaves room for the terminator in the 1024-byte buffer.
    const size_t n = strnlen(name, sizeof ts->host_name_buf - 1);
    std::memcpy(ts->host_name_buf, name, n);
    ts->host_name_buf[n] = '\0';
    return ts->host_name_buf;
}

// Lets unique_ptr close the stream on each return path of hostalias.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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

const char* hostalias(const char* name) {
    const char* file = secure_getenv("HOSTALIASES");
    if (file == nullptr || name == nullptr) return nullptr;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file, "re"));
    if (!f) return nullptr;
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    auto line = std::make_unique<char[]>(4096);
    while (std::fgets(line.get(), 4096, f.get()) != nullptr) {
        char* p = line.get();
        char* cp = p;
        while (*cp != '\0' && !std::isspace(static_cast<unsigned char>(*cp))) ++cp;
        if (*cp == '\0') break;  // a line without white space ends the file
        *cp++ = '\0';
        if (strcasecmp(p, name) != 0) continue;
        while (std::isspace(static_cast<unsigned char>(*cp))) ++cp;
        // fgets keeps the newline, so a matching line "www\n" gets past the white space test above
        // and is caught here: an alias without a target ends the search.
        if (*cp == '\0') break;
        size_t n = 0;
        while (cp[n] != '\0' && !std::isspace(static_cast<unsigned char>(cp[n]))) ++n;
        if (n > sizeof ts->alias_buf - 1) n = sizeof ts->alias_buf - 1;
        std::memcpy(ts->alias_buf, cp, n);
        ts->alias_buf[n] = '\0';
        return ts->alias_buf;
    }
    return nullptr;
}

// Builds and sends one query for the name exactly as given. Returns the answer's length only when
// the response code is 0 and there is at least one answer record; otherwise it is negative, and
// the thread's lookup error tells why.
int32_t res_query(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
    debug("res_query(%s, %d, %d)\n", name, cls, type);
    uint8_t buf[answer_buf_size];
    const int32_t n = res_mkquery(0, name, cls, type, nullptr, 0, nullptr, buf, sizeof buf);
    if (n <= 0) {
        debug("res_query: mkquery failed\n");
        set_h_errno(ts, NO_RECOVERY);
        return -1;
    }
    // The answer's records are matched against this name, never against
    // the question the answer itself carries.
    ts->asked_known = dn_expand(buf, buf + n, buf + header_size, ts->asked_name, sizeof ts->asked_name) >= 0;
    const int32_t r = res_send(buf, n, answer, anslen);
    if (r < 0) {
        debug("res_query: send error\n");
        set_h_errno(ts, TRY_AGAIN);
        return r;
    }
    // The response code is the low four bits of the fourth header byte; the answer count is the
    // 16-bit value at offset 6.
    const int rcode = answer[3] & 0x0F;
    const int ancount = _getshort(answer + 6);
    if (rcode == 0 && ancount != 0) return r;
    debug("rcode = %d, ancount=%d\n", rcode, ancount);
    switch (rcode) {
    case 3: set_h_errno(ts, HOST_NOT_FOUND); break;
    case 2: set_h_errno(ts, TRY_AGAIN); break;
    case 0: set_h_errno(ts, NO_DATA); break;
    default: set_h_errno(ts, NO_RECOVERY); break;
    }
    return -1;
}

int32_t res_querydomain(const char* name, const char* domain, int32_t cls, int32_t type, uint8_t* answer,
                        int32_t anslen) {
    debug("res_querydomain(%s, %s, %d, %d)\n", name, domain != nullptr ? domain : "(null)", cls, type);
    // 256 + '.' + 256 + terminator.
    char nbuf[514];
    const char* longname = name;
    if (domain != nullptr) {
        std::snprintf(nbuf, sizeof nbuf, "%.*s.%.*s", 256, name, 256, domain);
        longname = nbuf;
    } else {
        const size_t n = std::strlen(name);
        // A trailing dot marks a complete name and is dropped before the query: "example.com." is
        // sent as "example.com". A name too long for this copy goes on unchanged.
        if (n > 0 && name[n - 1] == '.' && n - 1 < 512) {
            std::memcpy(nbuf, name, n - 1);
            nbuf[n - 1] = '\0';
            longname = nbuf;
        }
    }
    return res_query(longname, cls, type, answer, anslen);
}

// A name with a dot skips both the alias file and the search list. An alias target is queried as
// it stands. Other single labels are tried only with a domain appended, so without RES_DEFNAMES
// they fail with the HOST_NOT_FOUND set at the start.
int32_t res_search(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return -1;
    if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
    if (!variant.per_thread) net::sock_set_error(0);
    set_h_errno(ts, HOST_NOT_FOUND);
    if (std::strchr(name, '.') != nullptr) return res_querydomain(name, nullptr, cls, type, answer, anslen);
    if (const char* target = hostalias(name)) return res_query(target, cls, type, answer, anslen);
    bool got_nodata = false;
    if (_res.options & RES_DEFNAMES) {
        for (char* const* domain = _res.dnsrch; *domain != nullptr; ++domain) {
            const int32_t r = res_querydomain(name, *domain, cls, type, answer, anslen);
            if (r > 0) return r;
            // A refused connection would meet the next domain as well, so the search stops and
            // reports a temporary failure. This reads the socket error, which must be cleared
            // before the search starts.
            if (net::sock_error() == variant.err_connrefused) {
                set_h_errno(ts, TRY_AGAIN);
                return -1;
            }
            if (ts->thread_h_errno == NO_DATA) got_nodata = true;
            // Only a missing name or missing record type lets the search go on, and only with
            // RES_DNSRCH; without that bit just the first domain is tried.
            if ((ts->thread_h_errno != HOST_NOT_FOUND && ts->thread_h_errno != NO_DATA) ||
                !(_res.options & RES_DNSRCH))
                break;
        }
    }
    // A later miss must not hide that the name exists: NO_DATA under the first domain and
    // HOST_NOT_FOUND under the second gives NO_DATA.
    if (got_nodata) set_h_errno(ts, NO_DATA);
    return -1;
}

// Walks the answer records once, in order, so a CNAME has to come before the records of its
// target. Names and addresses are packed into hostbuf through bp, which advances only past what is
// kept. With inverse set, the first matching PTR record ends the walk and the address list is left
// for the caller to fill.
hostent* getanswer(const uint8_t* answer, int32_t anslen, const char* asked, bool inverse) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    if (answer == nullptr || anslen < header_size) {
        set_h_errno(ts, TRY_AGAIN);
        return nullptr;
    }
    Reader r{answer, answer + anslen, answer + header_size};
    int ancount = _getshort(answer + 6);
    int qdcount = _getshort(answer + 4);
    char* bp = ts->hostbuf;
    char* const bufend = ts->hostbuf + variant.name_area_size;
    // The name records must belong to: the name that was asked, then each
    // CNAME target. The answer's own question does not widen that, and an
    // answer without one gets no more than any other.
    char want[1025] = "";
    const bool have_want = asked != nullptr;
    if (have_want) std::snprintf(want, sizeof want, "%s", asked);
    hostent& host = ts->host;
    host.h_name = nullptr;

    if (qdcount != 0) {
        char question[1025];
        const int32_t n = dn_expand(answer, r.eom, r.cp, question, sizeof question);
        if (n < 0) {
            set_h_errno(ts, NO_RECOVERY);
            return nullptr;
        }
        if (inverse) {
            host.h_name = set_official(ts, question);
        }
        r.cp += n;
        if (!r.has(4)) {
            set_h_errno(ts, NO_RECOVERY);
            return nullptr;
        }
        r.cp += 4;
        // The first question is already consumed, hence the decrement before the test: a count of
        // 2 runs the loop once. Each question is a name followed by two bytes of type and two of
        // class.
        while (--qdcount > 0) {
            if (!r.skip_name() || !r.has(4)) {
                set_h_errno(ts, NO_RECOVERY);
                return nullptr;
            }
            r.cp += 4;
        }
    } else if (inverse) {
        // Bit 0x04 of the third header byte marks an authoritative answer; only then is the miss
        // reported as final.
        set_h_errno(ts, (answer[2] & 0x04) ? HOST_NOT_FOUND : TRY_AGAIN);
        return nullptr;
    }

    char** ap = ts->host_aliases;
    char** hap = ts->h_addr_ptrs;
    int naliases = 0, naddrs = 0;
    host.h_aliases = ts->host_aliases;
    host.h_addr_list = ts->h_addr_ptrs;
    host.h_addrtype = AF_INET;
    host.h_length = 4;

    while (ancount-- > 0 && r.cp < r.eom) {
        // The owner name is expanded in place at bp. Unless bp is moved past it, the next record
        // overwrites it.
        const int32_t n = dn_expand(answer, r.eom, r.cp, bp, static_cast<int32_t>(bufend - bp));
        if (n < 0) break;
        r.cp += n;
        // Ten fixed bytes follow the name: type, class, a four-byte time to live and the data
        // length at offset 8.
        if (!r.has(10)) break;
        const int type = _getshort(r.cp);
        const int cls = _getshort(r.cp + 2);
        const int dlen = _getshort(r.cp + 8);
        r.cp += 10;
        if (!r.has(static_cast<size_t>(dlen))) break;
        const uint8_t* rdata = r.cp;
        // Stepping over the data before any filter means each continue below lands on the next
        // record.
        r.cp += dlen;
        // Records about other names (RFC 5452 section 9.1) are not ours.
        const bool ours = have_want && strcasecmp(bp, want) == 0;
        if (cls != c_in || !ours) continue;

        if (type == t_cname) {
            char target[1025];
            if (dn_expand(answer, r.eom, rdata, target, sizeof target) < 0) continue;
            // With the alias list full the name is dropped, but the chain is still followed.
            if (naliases < max_aliases) {
                *ap++ = bp;
                ++naliases;
                bp += std::strlen(bp) + 1;
            }
            std::snprintf(want, sizeof want, "%s", target);
            continue;
        }
        if (type == t_ptr && inverse) {
            if (dn_expand(answer, r.eom, rdata, bp, static_cast<int32_t>(bufend - bp)) < 0) continue;
            host.h_name = set_official(ts, bp);
            *ap = nullptr;
            return &host;
        }
        if (type != t_a || inverse || dlen != 4) continue;
        // The owner of the first address record becomes the official name, which after CNAMEs is
        // the end of the chain.
        if (host.h_name == nullptr) {
            host.h_name = set_official(ts, bp);
            bp += std::strlen(bp) + 1;
        }
        // Addresses go on a 4-byte boundary of the name area.
        const size_t used = static_cast<size_t>(bp - ts->hostbuf);
        // Rounds up to the next multiple of 4, moving on even from an aligned offset: 17 becomes
        // 20, and 20 becomes 24.
        bp = ts->hostbuf + ((used + 4) & ~size_t{3});
        if (bp + 4 > bufend) break;
        if (naddrs >= max_addrs) continue;
        std::memcpy(bp, rdata, 4);
        *hap++ = bp;
        ++naddrs;
        bp += 4;
    }
    if (naddrs > 0) {
        *ap = nullptr;
        *hap = nullptr;
        return &host;
    }
    set_h_errno(ts, TRY_AGAIN);
    return nullptr;
}

hostent* gethostbyname(const char* name) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || name == nullptr) return nullptr;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        const char* cp = name;
        while (std::isdigit(static_cast<unsigned char>(*cp)) || *cp == '.') ++cp;
        if (*cp == '\0' && cp[-1] != '.') {
            set_h_errno(ts, HOST_NOT_FOUND);
            return nullptr;
        }
    }
    // A stale error would read as "connection refused" in res_search.
    net::sock_set_error(0);
    uint8_t answer[answer_buf_size];
    int32_t n = res_search(name, c_in, t_a, answer, sizeof answer);
    // Only a failed search leads to the hosts file; a null from getanswer goes straight to the
    // caller.
    if (n < 0) return _gethtbyname(name);
    // Keeps the end pointer that getanswer derives from the length inside the buffer.
    if (n > static_cast<int32_t>(sizeof answer)) n = sizeof answer;
    return getanswer(answer, n, ts->asked_known ? ts->asked_name : nullptr, false);
}

hostent* gethostbyaddr(const char* addr, int32_t len, int32_t type) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr || type != AF_INET || addr == nullptr) return nullptr;
    // An IPv4 reverse name needs exactly the four bytes of the address.
    if (len != 4) return nullptr;
    // Read as unsigned, so that a byte such as 192 is not printed as a negative value widened to
    // 32 bits.
    const auto* b = reinterpret_cast<const unsigned char*>(addr);
    char qbuf[32];
    std::snprintf(qbuf, sizeof qbuf, "%u.%u.%u.%u.in-addr.arpa", b[3], b[2], b[1], b[0]);
    uint8_t answer[answer_buf_size];
    int32_t n = res_query(qbuf, c_in, t_ptr, answer, sizeof answer);
    if (n < 0) return _gethtbyaddr(addr, len, type);
    if (n > static_cast<int32_t>(sizeof answer)) n = sizeof answer;
    hostent* h = getanswer(answer, n, ts->asked_known ? ts->asked_name : nullptr, true);
    if (h == nullptr) return nullptr;
    h->h_addrtype = type;
    h->h_length = len;
    // The address is copied into the thread's record so that the result does not depend on the
    // caller's memory. The list must be set here, since the PTR path of getanswer leaves its slots
    // untouched.
    std::memcpy(&ts->host_addr, addr, 4);
    ts->h_addr_ptrs[0] = reinterpret_cast<char*>(&ts->host_addr);
    ts->h_addr_ptrs[1] = nullptr;
    h->h_addr_list = ts->h_addr_ptrs;
    return h;
}

}  // namespace hostres
