// The query layer over the transport: one query with its rcode mapped to a
// lookup error, the search list, and the alias file. Each call reports
// what it learnt in a QueryStatus; the entry point publishes it once.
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

constexpr int32_t header_size = 12;
constexpr int query_buf_size = 1024;

// RES_DEBUG trace lines on standard output.
[[gnu::format(printf, 1, 2)]] void debug(const char* fmt, ...) {
    if (!variant.debug_trace || !(_res.options & RES_DEBUG)) return;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fflush(stdout);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The lookup error an answer's rcode stands for when it holds no records.
int32_t rcode_error(int rcode) {
    switch (rcode) {
    case 3: return HOST_NOT_FOUND;  // NXDOMAIN
    case 2: return TRY_AGAIN;       // SERVFAIL
    case 0: return NO_DATA;         // the name exists, without this type
    default: return NO_RECOVERY;    // FORMERR, NOTIMP, REFUSED and the rest
    }
}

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

int32_t res_query(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen, QueryStatus& st) {
    if (get_thread_state() == nullptr) return -1;
    if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
    debug("res_query(%s, %d, %d)\n", name, cls, type);
    uint8_t buf[query_buf_size];
    const int32_t n = res_mkquery(0, name, cls, type, nullptr, 0, nullptr, buf, sizeof buf);
    if (n <= 0) {
        debug("res_query: mkquery failed\n");
        st.h_errno_code = NO_RECOVERY;
        return -1;
    }
    // The answer's records are matched against this name, never against
    // the question the answer itself carries.
    st.asked_known = dn_expand(buf, buf + n, buf + header_size, st.asked, sizeof st.asked) >= 0;
    const SendResult sent = send_query(buf, n, answer, anslen);
    st.sock_error = sent.error;
    if (sent.length < 0) {
        debug("res_query: send error\n");
        st.h_errno_code = TRY_AGAIN;
        return -1;
    }
    const int rcode = answer[3] & 0x0F;
    const int ancount = _getshort(answer + 6);
    if (rcode == 0 && ancount != 0) {
        st.h_errno_code = 0;  // an answer leaves no lookup error behind
        return sent.length;
    }
    debug("rcode = %d, ancount=%d\n", rcode, ancount);
    st.h_errno_code = rcode_error(rcode);
    return -1;
}

int32_t res_querydomain(const char* name, const char* domain, int32_t cls, int32_t type, uint8_t* answer,
                        int32_t anslen, QueryStatus& st) {
    debug("res_querydomain(%s, %s, %d, %d)\n", name, domain != nullptr ? domain : "(null)", cls, type);
    // 256 + '.' + 256 + terminator.
    char nbuf[514];
    const char* longname = name;
    if (domain != nullptr) {
        std::snprintf(nbuf, sizeof nbuf, "%.*s.%.*s", 256, name, 256, domain);
        longname = nbuf;
    } else {
        const size_t n = std::strlen(name);
        if (n > 0 && name[n - 1] == '.' && n - 1 < 512) {
            std::memcpy(nbuf, name, n - 1);
            nbuf[n - 1] = '\0';
            longname = nbuf;
        }
    }
    return res_query(longname, cls, type, answer, anslen, st);
}

int32_t res_search(const char* name, int32_t cls, int32_t type, uint8_t* answer, int32_t anslen, QueryStatus& st) {
    if (get_thread_state() == nullptr) return -1;
    if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
    st.h_errno_code = HOST_NOT_FOUND;  // when nothing is asked at all
    if (std::strchr(name, '.') != nullptr) return res_querydomain(name, nullptr, cls, type, answer, anslen, st);
    if (const char* target = hostalias(name)) return res_query(target, cls, type, answer, anslen, st);
    bool got_nodata = false;
    if (_res.options & RES_DEFNAMES) {
        for (char* const* domain = _res.dnsrch; *domain != nullptr; ++domain) {
            const int32_t r = res_querydomain(name, *domain, cls, type, answer, anslen, st);
            if (r > 0) return r;
            if (st.sock_error == variant.err_connrefused) {
                st.h_errno_code = TRY_AGAIN;
                return -1;
            }
            if (st.h_errno_code == NO_DATA) got_nodata = true;
            if ((st.h_errno_code != HOST_NOT_FOUND && st.h_errno_code != NO_DATA) || !(_res.options & RES_DNSRCH))
                break;
        }
    }
    if (got_nodata) st.h_errno_code = NO_DATA;
    return -1;
}

void publish_lookup(netdb_thread_state* ts, const QueryStatus& st, bool clear_sock_error) {
    if (st.h_errno_code >= 0) set_h_errno(ts, st.h_errno_code);
    if (st.sock_error != 0 || clear_sock_error) net::sock_set_error(st.sock_error);
}

}  // namespace hostres
