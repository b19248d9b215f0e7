// The passive-mode reply parsers: a 227 address text and a 229 reply line.
// The first byte picks the parser. A parsed 227 address printed again must
// parse to the same six numbers, and no seventh number is ever taken.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ftp/pasv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        uint16_t port = 0;
        if (parse_epsv_reply(text, &port) && port == 0) std::abort();
        return 0;
    }
    uint8_t h[6];
    if (!parse_pasv_address(text, h)) return 0;
    // Exactly six numbers: five commas in the run of digits and commas.
    size_t at = text.find_first_not_of(" (");
    size_t end = text.find_first_not_of("0123456789,", at);
    std::string_view run = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (std::count(run.begin(), run.end(), ',') != 5) std::abort();
    char again[32];
    int n = std::snprintf(again, sizeof again, "%u,%u,%u,%u,%u,%u", h[0], h[1], h[2], h[3], h[4], h[5]);
    uint8_t h2[6];
    if (!parse_pasv_address(std::string_view(again, static_cast<size_t>(n)), h2) || std::memcmp(h, h2, 6) != 0)
        std::abort();
    return 0;
}
