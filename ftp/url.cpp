#include "ftp/url.h"

#include <strings.h>

#include <cstring>

namespace {
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decode text into out (size bytes, NUL-terminated). False when an escape
// is malformed, decodes to a control byte, or the result does not fit.
bool decode(std::string_view text, char* out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end is refused, while "%41" gives
            // 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return false;
            int h = hexval(text[i + 1]), l = hexval(text[i + 2]);
            if (h < 0 || l < 0) return false;
            c = static_cast<unsigned char>(h * 16 + l);
            i += 2;
        }
        // Tested after decoding, so "%0A" is refused just like a raw line feed; bytes from 0x80 up
        // pass.
        if (c < 0x20 || c == 0x7f) return false;
        // One byte stays free for the NUL: an 80-byte field takes at most 79.
        if (n + 1 >= size) return false;
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return true;
}
}  // namespace

// Works on the decoded path, and the result points into url.path, so it is valid only as long as
// url is.
const char* url_file_name(const FtpUrl& url) {
    size_t len = std::strlen(url.path);
    if (len == 0 || url.path[len - 1] == '/') return nullptr;
    const char* slash = std::strrchr(url.path, '/');
    return slash != nullptr ? slash + 1 : url.path;
}

namespace {
// The length test comes first because a string_view need not end in a NUL.
bool is_ftps_url(std::string_view text) { return text.size() >= 7 && strncasecmp(text.data(), "ftps://", 7) == 0; }
}  // namespace

bool is_ftp_url(std::string_view text) {
    return (text.size() >= 6 && strncasecmp(text.data(), "ftp://", 6) == 0) || is_ftps_url(text);
}

const char* parse_ftp_url(std::string_view text, FtpUrl* u) {
    *u = FtpUrl{};
    if (!is_ftp_url(text)) return "not an ftp:// URL";
    u->tls = is_ftps_url(text);
    std::string_view rest = text.substr(u->tls ? 7 : 6);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // The last "@" ends the login, the first ":" in it ends the user: "a:b:c@h" gives user "a",
    // password "b:c", host "h".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view login = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = login.find(':');
        if (!decode(login.substr(0, colon), u->user, sizeof u->user)) return "bad user name";
        u->has_user = true;
        if (colon != std::string_view::npos) {
            if (!decode(login.substr(colon + 1), u->pass, sizeof u->pass)) return "bad password";
            u->has_pass = true;
        }
    }
    std::string_view host = authority, port;
    if (!authority.empty() && authority[0] == '[') {
        // An IPv6 literal (RFC 3986 section 3.2.2).
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return "bad host";
        // "[::1]:2121" gives host "::1" and port "2121".
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return "bad host";
            port = after.substr(1);
        }
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host.size() >= sizeof u->host) return "bad host";
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == ':' || c == '_';
        if (!ok) return "bad host";
    }
    // No NUL is copied: the fields were zeroed at the start, and the size test above leaves at
    // least one zero byte.
    std::memcpy(u->host, host.data(), host.size());
    if (!port.empty()) {
        unsigned v = 0;
        // Five digits keep v at 99999 or less and fit the field with its NUL.
        if (port.size() > 5) return "bad port";
        for (char c : port) {
            if (c < '0' || c > '9') return "bad port";
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v == 0 || v > 65535) return "bad port";
        std::memcpy(u->port, port.data(), port.size());
    }
    // ";type=" and other parameters are not supported; a literal ";" in a
    // name must be written %3B.
    if (path.find(';') != std::string_view::npos) return "parameters (;type=) are not supported";
    if (!decode(path, u->path, sizeof u->path)) return "bad path";
    return nullptr;
}
