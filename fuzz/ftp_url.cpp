// ftp:// URLs from the command line. A URL that parses has a host made of
// host-name characters, a port of 1-65535 and no control byte anywhere.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ftp/url.h"

namespace {
void no_controls(const char* s, size_t size) {
    if (std::memchr(s, 0, size) == nullptr) std::abort();
    for (const char* p = s; *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FtpUrl u;
    if (parse_ftp_url(std::string_view(reinterpret_cast<const char*>(data), size), &u) != nullptr) return 0;
    no_controls(u.user, sizeof u.user);
    no_controls(u.pass, sizeof u.pass);
    no_controls(u.path, sizeof u.path);
    no_controls(u.host, sizeof u.host);
    if (u.host[0] == '\0' || std::strpbrk(u.host, "/@ ") != nullptr) std::abort();
    if (u.port[0] != '\0') {
        long p = std::atol(u.port);
        if (p < 1 || p > 65535) std::abort();
    }
    return 0;
}
