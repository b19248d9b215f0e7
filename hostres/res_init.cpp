// The resolver record and the reading of the resolv file.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hostres/internal.h"
#include "platform/etc_path.h"

// Data exports. Default visibility, so that an executable's copy (a copy
// relocation) is the one every reference of the library binds to.
extern "C" {
__attribute__((visibility("default"))) int32_t H_ERRNO = 0;
__attribute__((visibility("default"))) hostres::res_state _RES = {
    .retrans = 4,
    .retry = 4,
    .options = hostres::RES_DEFAULT,
    .nscount = 1,
    .nsaddr_list = {},
    .id = 0,
    .defdname = {},
    .dnsrch = {},
};
}

namespace hostres {

namespace {

constexpr int max_servers = 3;
constexpr int max_search = 3;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// Value after a keyword: leading blanks skipped, trailing blanks, CR and
// newline dropped, at most `max` characters.
void take_value(const char* p, char* out, size_t max) {
    p = skip_blanks(p);
    size_t n = std::strcspn(p, "\r\n");
    while (n > 0 && is_blank(p[n - 1])) --n;
    if (n > max) n = max;
    std::memcpy(out, p, n);
    out[n] = '\0';
}

// Search list from the words of `text` (a search line's value), skipping
// empty and "." entries. The words are copied into defdname.
void set_search_words(const char* text) {
    char* d = _res.defdname;
    char* const end = _res.defdname + sizeof _res.defdname - 1;
    int n = 0;
    for (const char* p = skip_blanks(text); *p != '\0' && n < max_search; p = skip_blanks(p)) {
        size_t w = 0;
        while (p[w] != '\0' && !is_blank(p[w])) ++w;
        const bool root = w == 1 && p[0] == '.';
        if (!root && d + w < end) {
            std::memcpy(d, p, w);
            d[w] = '\0';
            _res.dnsrch[n++] = d;
            d += w + 1;
        }
        p += w;
    }
    if (n == 0) _res.defdname[0] = '\0';
    _res.dnsrch[n] = nullptr;
}

// Default search list: defdname, then each parent with at least two labels.
void set_search_from_domain() {
    int n = 0;
    char* cp = _res.defdname;
    if (*cp == '\0') {
        _res.dnsrch[0] = nullptr;
        return;
    }
    _res.dnsrch[n++] = cp;
    int dots = 0;
    for (const char* p = cp; *p != '\0'; ++p) dots += *p == '.';
    while (dots >= 2 && n < max_search) {
        cp = std::strchr(cp, '.') + 1;
        _res.dnsrch[n++] = cp;
        --dots;
    }
    _res.dnsrch[n] = nullptr;
}

}  // namespace

int32_t res_init() {
    sockaddr_in& ns0 = _res.nsaddr_list[0];
    ns0 = {};
    ns0.sin_family = AF_INET;
    ns0.sin_port = htons(53);
    _res.nscount = 1;
    _res.defdname[0] = '\0';

    const std::string path = ntk::etc_path("resolv");
    std::unique_ptr<std::FILE, FileCloser> f(path.empty() ? nullptr : std::fopen(path.c_str(), "re"));
    if (!f) return -1;

    // A later line rebuilds the list, so keep the last line's text, not
    // pointers into text that has been overwritten.
    char search_text[256] = "";
    bool have_search = false;
    int nserv = 0;
    auto line = std::make_unique<char[]>(variant.resolv_line_size);
    while (std::fgets(line.get(), static_cast<int>(variant.resolv_line_size), f.get()) != nullptr) {
        const char* buf = line.get();
        if (std::strncmp(buf, "domain", 6) == 0) {
            const char* p = skip_blanks(buf + 6);
            if (*p == '\0' || *p == '\n' || *p == '\r') continue;
            take_value(p, _res.defdname, sizeof _res.defdname - 1);
            have_search = false;  // the last of domain and search wins
        } else if (std::strncmp(buf, "search", 6) == 0) {
            const char* p = skip_blanks(buf + 6);
            if (*p == '\0' || *p == '\n' || *p == '\r') continue;
            take_value(p, search_text, sizeof search_text - 1);
            have_search = true;
        } else if (std::strncmp(buf, "nameserver", 10) == 0 && nserv < max_servers) {
            char value[64];
            take_value(buf + 10, value, sizeof value - 1);
            if (value[0] == '\0') continue;
            // A value that is no IPv4 address (a typo such as 300.0.0.1, or
            // an IPv6 server these IPv4 sockets cannot reach) is skipped:
            // 0.0.0.0 in its place would silently mean this host.
            uint32_t a;
            if (!inet_parse(value, &a)) continue;
            sockaddr_in& ns = _res.nsaddr_list[nserv];
            ns = {};
            ns.sin_addr.s_addr = a;
            ns.sin_family = AF_INET;
            ns.sin_port = htons(53);
            ++nserv;
        }
    }
    f.reset();
    if (nserv > 1) _res.nscount = nserv;

    if (const char* ld = secure_getenv("LOCALDOMAIN"); ld != nullptr) {
        take_value(ld, _res.defdname, sizeof _res.defdname - 1);
        have_search = false;
    }
    if (have_search) set_search_words(search_text);
    else set_search_from_domain();
    _res.options |= RES_INIT;
    return 0;
}

}  // namespace hostres
