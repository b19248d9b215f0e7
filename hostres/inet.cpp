// Dotted-address text, classful network split and inet_ntoa.
#include <cctype>
#include <cstdio>

#include "hostres/internal.h"

namespace hostres {

namespace {

// Up to four parts separated by dots; a leading 0 selects octal, then an x
// selects hexadecimal. Returns the number of parts, or 0 when the text is
// invalid, a part's value beyond 32 bits included.
int parse_parts(const char* cp, uint32_t parts[4]) {
    int n = 0;
    for (;;) {
        uint64_t val = 0;
        uint32_t base = 10;
        if (*cp == '0') {
            base = 8;
            ++cp;
        }
        if (*cp == 'x' || *cp == 'X') {
            base = 16;
            ++cp;
        }
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(*cp);
            if (std::isdigit(c)) {
                val = val * base + (c - '0');
            } else if (base == 16 && std::isxdigit(c)) {
                val = val * 16 + (std::tolower(c) - 'a' + 10);
            } else {
                break;
            }
            if (val > 0xFFFFFFFFu) return 0;
            ++cp;
        }
        if (*cp == '.') {
            if (n >= 3) return 0;  // a fifth part
            parts[n++] = static_cast<uint32_t>(val);
            ++cp;
            continue;
        }
        if (*cp != '\0' && !std::isspace(static_cast<unsigned char>(*cp))) return 0;
        parts[n++] = static_cast<uint32_t>(val);
        return n;
    }
}

// inet_aton's ranges: in a.b.c.d every part is a byte; in a.b.c and a.b
// the last part fills the remaining 16 or 24 bits, the others are bytes.
bool parts_in_range(const uint32_t* p, int n) {
    for (int i = 0; i < n - 1; ++i)
        if (p[i] > 0xFF) return false;
    static constexpr uint32_t last_max[5] = {0, 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    return p[n - 1] <= last_max[n];
}

uint32_t combine_host_order(const uint32_t* p, int n) {
    switch (n) {
    case 1: return p[0];
    case 2: return p[0] << 24 | (p[1] & 0xFFFFFF);
    case 3: return p[0] << 24 | (p[1] & 0xFF) << 16 | (p[2] & 0xFFFF);
    default: return p[0] << 24 | (p[1] & 0xFF) << 16 | (p[2] & 0xFF) << 8 | (p[3] & 0xFF);
    }
}

}  // namespace

uint32_t inet_addr(const char* text) {
    uint32_t out;
    return inet_parse(text, &out) ? out : 0xFFFFFFFFu;
}

bool inet_parse(const char* text, uint32_t* out) {
    uint32_t parts[4];
    const int n = text == nullptr ? 0 : parse_parts(text, parts);
    if (n == 0 || !parts_in_range(parts, n)) return false;
    *out = __builtin_bswap32(combine_host_order(parts, n));
    return true;
}

uint32_t inet_network(const char* text) {
    uint32_t parts[4];
    const int n = text == nullptr ? 0 : parse_parts(text, parts);
    if (n == 0) return 0xFFFFFFFFu;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | (parts[i] & 0xFF);
    return v;
}

char* inet_ntoa(in_addr addr) {
    netdb_thread_state* ts = get_thread_state();
    if (ts == nullptr) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(&addr.s_addr);
    std::snprintf(ts->ntoa_buf, sizeof ts->ntoa_buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return ts->ntoa_buf;
}

uint32_t inet_lnaof(uint32_t addr) {
    const uint32_t i = __builtin_bswap32(addr);
    if ((i & 0x80000000u) == 0) return i & 0x00FFFFFFu;
    if ((i & 0xC0000000u) == 0x80000000u) return i & 0x0000FFFFu;
    return i & 0x000000FFu;
}

uint32_t inet_netof(uint32_t addr) {
    const uint32_t i = __builtin_bswap32(addr);
    if ((i & 0x80000000u) == 0) return i >> 24;
    if ((i & 0xC0000000u) == 0x80000000u) return i >> 16;
    return i >> 8;
}

in_addr inet_makeaddr(uint32_t net, uint32_t lna) {
    uint32_t a;
    if (net < 128) a = net << 24 | (lna & 0xFFFFFF);
    else if (net < 65536) a = net << 16 | (lna & 0xFFFF);
    else a = net << 8 | (lna & 0xFF);
    in_addr r;
    r.s_addr = __builtin_bswap32(a);
    return r;
}

}  // namespace hostres
