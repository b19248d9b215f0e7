// The SIZE and MDTM reply parsers (RFC 3659 sections 3 and 4). A time that
// parses must format and parse back to the same second; a size is never
// negative.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ftp/resume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int64_t n = parse_size_reply(text);
    if (n < -1) std::abort();
    int64_t when = 0;
    if (!parse_mdtm_reply(text, &when)) return 0;
    if (when < 0) std::abort();
    char shown[40];
    format_utc(when, shown, sizeof shown);
    // "YYYY-MM-DD HH:MM:SS UTC" back into the reply's own form.
    char again[32];
    int k = std::snprintf(again, sizeof again, "213 %.4s%.2s%.2s%.2s%.2s%.2s", shown, shown + 5, shown + 8,
                          shown + 11, shown + 14, shown + 17);
    int64_t when2 = 0;
    // A leap second (:60) comes back as the next minute's :00, the same second.
    if (!parse_mdtm_reply(std::string_view(again, static_cast<size_t>(k)), &when2) || when2 != when) std::abort();
    return 0;
}
