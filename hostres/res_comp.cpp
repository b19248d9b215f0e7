// Domain name compression (RFC 1035 section 4.1.4), big-endian fields and
// query building.
#include <cstdio>
#include <cstring>

#include "hostres/internal.h"

namespace hostres {

namespace {

constexpr int max_name_octets = 255;  // RFC 1035 section 2.3.4, wire form
constexpr int max_label = 63;
// A pointer keeps 14 bits for the offset, the two high bits of its first byte being the marker, so
// 0x3FFF is the limit.
constexpr int max_offset = 0x3FFF;    // largest offset a pointer can hold
// A name of 255 octets has at most 127 labels; each may be reached by one
// pointer, so more hops than that can only be a loop.
constexpr int max_hops = 128;

}  // namespace

// Assembles the value byte by byte, so p needs no alignment and the host's byte order does not
// matter. Two bytes must be readable.
uint16_t _getshort(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t _getlong(const uint8_t* p) {
    // The widening comes before the shift: p[0] would otherwise be promoted to int, and a byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void putshort(uint16_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putlong(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes the name at src as dotted text and returns how many bytes it occupies at src, not the
// text's length, so a caller can step over it. On -1, dst may hold an unterminated part.
int32_t dn_expand(const uint8_t* msg, const uint8_t* eom, const uint8_t* src, char* dst, int32_t size) {
    if (msg == nullptr || eom == nullptr || src == nullptr || dst == nullptr || size <= 0) return -1;
    if (src < msg || src >= eom) return -1;
    const int32_t limit = size - 1;  // room for the terminator
    int32_t out = 0;
    int32_t len = -1;                // bytes of the name at src
    int octets = 1;                  // wire length so far (the root byte)
    int hops = 0;
    const uint8_t* cp = src;
    for (;;) {
        if (cp >= eom) return -1;
        const unsigned n = *cp++;
        if (n == 0) {
            dst[out] = '\0';
            // Still negative only if no pointer was followed; after a jump, cp no longer measures
            // the bytes at src.
            if (len < 0) len = static_cast<int32_t>(cp - src);
            return len;
        }
        switch (n & 0xC0) {
        case 0x00: {
            octets += static_cast<int>(n) + 1;
            if (octets > max_name_octets) return -1;
            // The label and the byte after it must lie inside the message.
            if (static_cast<size_t>(eom - cp) <= n) return -1;
            if (out != 0) {
                if (out >= limit) return -1;
                dst[out++] = '.';
            }
            // Tests the label's raw length first; the checks inside the loop are still needed
            // because escaping dots makes the text longer.
            if (out + static_cast<int32_t>(n) > limit) return -1;
            for (unsigned i = 0; i < n; ++i) {
                const char c = static_cast<char>(*cp++);
                if (c == '.') {
                    // A dot within a label takes two characters, so that it is not read as a
                    // separator when the text is compressed again.
                    if (out + 1 >= limit) return -1;
                    dst[out++] = '\\';
                }
                if (out >= limit) return -1;
                dst[out++] = c;
            }
            break;
        }
        case 0xC0: {
            if (cp >= eom) return -1;
            // The first pointer ends the name at src. For 3 w w w C0 0C the result is 6, whatever
            // the pointer leads to.
            if (len < 0) len = static_cast<int32_t>(cp + 1 - src);
            // Bytes C1 2C give 1 << 8 | 0x2C, offset 300 from the start of the message.
            const unsigned off = (n & 0x3F) << 8 | *cp;
            if (off >= static_cast<size_t>(eom - msg)) return -1;
            if (++hops > max_hops) return -1;
            cp = msg + off;
            break;
        }
        default:
            return -1;  // 0x40 and 0x80 are not label types here
        }
    }
}

// Measures a name without expanding it. The result agrees with dn_expand's, but a pointer's target
// is not looked at.
int32_t dn_skipname(const uint8_t* src, const uint8_t* eom) {
    if (src == nullptr || eom == nullptr || src >= eom) return -1;
    const uint8_t* cp = src;
    while (cp < eom) {
        const unsigned n = *cp++;
        if (n == 0) return static_cast<int32_t>(cp - src);
        switch (n & 0xC0) {
        case 0x00:
            // A label may end exactly at eom here; the loop then stops and the missing terminator
            // yields -1.
            if (static_cast<size_t>(eom - cp) < n) return -1;
            cp += n;
            break;
        case 0xC0:
            if (cp >= eom) return -1;
            return static_cast<int32_t>(cp + 1 - src);
        default:
            return -1;
        }
    }
    return -1;  // the name runs off the end of the message
}

// Compares the compressed name at `cp` with the expanded `name`. Pointers
// must point backwards (dn_comp only writes such), which bounds the walk to
// the message already built.
static bool same_name(const char* name, const uint8_t* msg, const uint8_t* cp, bool* bad) {
    const char* dn = name;
    int hops = 0;
    for (;;) {
        const unsigned n = *cp;
        const uint8_t* here = cp++;
        // The stored name has ended, so the text must have ended too, apart from one trailing dot.
        if (n == 0) return *dn == '\0' || (dn[0] == '.' && dn[1] == '\0');
        switch (n & 0xC0) {
        case 0x00:
            for (unsigned i = 0; i < n; ++i) {
                if (*dn == '\\') ++dn;
                // The comparison is exact, so names differing only in case do not share a pointer.
                if (*dn == '\0' || static_cast<uint8_t>(*dn) != *cp) return false;
                ++dn;
                ++cp;
            }
            // The label must end where the text's label ends: stored foo against foobar leaves b
            // here and fails.
            if (*dn == '.') ++dn;
            else if (*dn != '\0') return false;
            break;
        case 0xC0: {
            const unsigned off = (n & 0x3F) << 8 | *cp;
            // Each jump must land before the pointer itself, so a pointer cannot lead to itself or
            // forward.
            if (msg + off >= here || ++hops > max_hops) {
                *bad = true;
                return false;
            }
            cp = msg + off;
            break;
        }
        default:
            *bad = true;
            return false;
        }
    }
}

// Returns the offset from msg of the first listed name equal to the whole of name. The list stops
// at a null entry or at lastdnptr, and a malformed entry ends the search.
int32_t dn_find(const char* name, const uint8_t* msg, uint8_t** dnptrs, uint8_t** lastdnptr) {
    if (name == nullptr || msg == nullptr || dnptrs == nullptr) return -1;
    for (uint8_t** cpp = dnptrs; cpp < lastdnptr && *cpp != nullptr; ++cpp) {
        bool bad = false;
        if (same_name(name, msg, *cpp, &bad)) return static_cast<int32_t>(*cpp - msg);
        if (bad) return -1;
    }
    return -1;
}

int32_t dn_comp(const char* name, uint8_t* dst, int32_t size, uint8_t** dnptrs, uint8_t** lastdnptr) {
    if (name == nullptr || dst == nullptr || size <= 0) return -1;
    const uint8_t* msg = nullptr;
    uint8_t** cpp = nullptr;   // first free table element
    uint8_t** known_end = nullptr;
    // Element 0 holds the start of the message, and the positions of earlier names follow up to a
    // null. Without a table the name is written uncompressed.
    if (dnptrs != nullptr && (msg = dnptrs[0]) != nullptr) {
        for (cpp = dnptrs + 1; *cpp != nullptr; ++cpp) {}
        known_end = cpp;       // entries that existed when this call began
    }
    const char* dn = name;
    if (dn[0] == '.' && dn[1] == '\0') ++dn;  // "." is the root
    int32_t out = 0;
    int octets = 1;  // wire length, the root byte included
    for (;;) {
        if (*dn == '\0') {
            if (out >= size) return -1;
            dst[out++] = 0;
            return out;
        }
        if (msg != nullptr) {
            // Suffixes added during this call are left out: their name has no terminator yet, so
            // comparing would run into bytes not yet written.
            const int32_t off = dn_find(dn, msg, dnptrs + 1, known_end);
            if (off >= 0 && off <= max_offset) {
                if (out + 2 > size) return -1;
                // Offset 300 is written as C1 2C.
                dst[out++] = static_cast<uint8_t>(0xC0 | off >> 8);
                dst[out++] = static_cast<uint8_t>(off);
                return out;
            }
            const ptrdiff_t here = dst + out - msg;
            // One element stays free for the closing null. Positions beyond a pointer's reach are
            // not recorded.
            if (lastdnptr != nullptr && cpp < lastdnptr - 1 && here >= 0 && here <= max_offset) {
                *cpp++ = dst + out;
                *cpp = nullptr;
            }
        }
        if (out >= size) return -1;
        // The length byte is reserved now and filled in once the label has been copied.
        const int32_t lenpos = out++;
        int n = 0;
        while (*dn != '\0' && *dn != '.') {
            char c = *dn++;
            if (c == '\\') {
                if (*dn == '\0') break;  // a backslash at the very end ends the label
                c = *dn++;
            }
            if (out >= size || ++n > max_label) return -1;
            dst[out++] = static_cast<uint8_t>(c);
        }
        if (n == 0) return -1;  // empty label inside the name
        dst[lenpos] = static_cast<uint8_t>(n);
        octets += n + 1;
        if (octets > max_name_octets) return -1;
        // A trailing dot is consumed here, so example.com and example.com. encode alike.
        if (*dn == '.') ++dn;
    }
}

int32_t res_mkquery(int32_t op, const char* name, int32_t cls, int32_t type, const uint8_t* data,
                    int32_t datalen, const uint8_t* /*newrr: unused*/, uint8_t* buf, int32_t buflen) {
    constexpr int32_t hfixed = 12, qfixed = 4, rrfixed = 10;
    if (buf == nullptr || buflen < hfixed) return -1;
    std::memset(buf, 0, hfixed);
    // Threads build queries at once: the counter steps atomically.
    putshort(__atomic_add_fetch(&_res.id, 1, __ATOMIC_RELAXED), buf);
    // The operation sits in bits 3 to 6 and the recursion flag in bit 0: op 1 with recursion gives
    // 0x09.
    buf[2] = static_cast<uint8_t>((op & 0xF) << 3 | ((_res.options & RES_RECURSE) ? 0x01 : 0));
    buf[3] = (_res.options & RES_PRIMARY) ? 0x40 : 0;
    uint8_t* cp = buf + hfixed;
    int32_t left = buflen - hfixed;

    char joined[256];
    if ((_res.options & RES_DEFNAMES) && name != nullptr && *name != '\0' && std::strchr(name, '.') == nullptr) {
        if (!(_res.options & RES_INIT) && res_init() == -1) return -1;
        if (_res.defdname[0] != '\0') {
            const int n = std::snprintf(joined, sizeof joined, "%s.%s", name, _res.defdname);
            // A joined name that was cut short would ask about a different host, so it is refused.
            if (n < 0 || n >= static_cast<int>(sizeof joined)) return -1;
            name = joined;
        }
    }

    // The remaining elements start as null, which ends the list dn_comp scans.
    uint8_t* dnptrs[10] = {buf, nullptr};
    switch (op) {
    case 0: {
        if (name == nullptr) return -1;
        // Sets aside the type and class that follow the name, so dn_comp cannot use their space.
        left -= qfixed;
        if (left <= 0) return -1;
        const int32_t n = dn_comp(name, cp, left, dnptrs, dnptrs + 10);
        if (n < 0) return -1;
        cp += n;
        putshort(static_cast<uint16_t>(type), cp);
        putshort(static_cast<uint16_t>(cls), cp + 2);
        cp += qfixed;
        putshort(1, buf + 4);
        break;
    }
    case 1:
        // Needs the root name's single byte, ten fixed bytes and the data: 4 bytes of data take 15
        // after the header.
        if (datalen < 0 || (datalen > 0 && data == nullptr) || left < datalen + 1 + rrfixed) return -1;
        *cp++ = 0;
        putshort(static_cast<uint16_t>(type), cp);
        putshort(static_cast<uint16_t>(cls), cp + 2);
        putlong(0, cp + 4);
        putshort(static_cast<uint16_t>(datalen), cp + 8);
        cp += rrfixed;
        if (datalen > 0) std::memcpy(cp, data, static_cast<size_t>(datalen));
        cp += datalen;
        putshort(1, buf + 6);
        break;
    // Other operations produce the 12-byte header alone, with all counts zero.
    default:
        break;
    }
    return static_cast<int32_t>(cp - buf);
}

}  // namespace hostres
