// Command-line targets beyond "host [port]": ftp://[user[:password]@]host[:port]/path
// URLs (RFC 1738 section 3.2) and user@host.
#pragma once

#include <cstddef>
#include <string_view>

struct FtpUrl {
    char user[80] = {};
    char pass[80] = {};
    char host[80] = {};
    char port[8] = {};     // decimal text, empty for the default
    char path[260] = {};   // decoded, without the leading "/"; may be empty
    bool has_user = false;
    bool has_pass = false;
    bool tls = false;      // ftps://: TLS from the first byte (implicit), port 990 by default
};

// Parse an ftp:// URL. Returns null on success, else the reason. Escapes
// (%XX) are decoded; one that decodes to a control character is refused,
// as is any field that would not fit.
const char* parse_ftp_url(std::string_view text, FtpUrl* out);
// The file an URL names, fetched under its own name into the current
// directory: the path's last component; null when the path names a
// directory (empty, or ending in "/").
const char* url_file_name(const FtpUrl& url);
// Whether text starts with "ftp://" or "ftps://" (any case).
bool is_ftp_url(std::string_view text);
