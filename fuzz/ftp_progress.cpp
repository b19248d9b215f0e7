// Fuzz target: the sizes a server announces (the 150 reply's "(N bytes)",
// the SIZE reply of RFC 3659 section 4) through the progress meter's
// arithmetic, with a restart point as `restart` takes it (any non-negative
// long long) and the bytes and time a transfer can reach. The line stays
// within its buffer, holds no newline, and its percentage is 0-100.
//
// Input: u64 restart point | u64 bytes moved | u32 milliseconds | final
// flag | the reply text.
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/progress.h"
#include "ftp/resume.h"

namespace {

uint64_t take(const uint8_t*& p, size_t& n, size_t bytes) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes && n > 0; ++i, --n) v |= static_cast<uint64_t>(*p++) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    size_t n = size;
    const int64_t base = static_cast<int64_t>(take(p, n, 8) & LLONG_MAX);
    const int64_t done = static_cast<int64_t>(take(p, n, 8) & ((uint64_t{1} << 40) - 1));
    const double seconds = static_cast<double>(take(p, n, 4)) / 1000.0;
    const bool final = take(p, n, 1) & 1;
    const std::string reply(reinterpret_cast<const char*>(p), n);

    int64_t total = progress_size_from_reply(reply.c_str());
    if (total < -1) std::abort();
    if (total == -1) total = parse_size_reply(reply);
    if (total < -1) std::abort();

    for (size_t room : {size_t{1}, size_t{16}, size_t{200}}) {
        char out[200];
        std::memset(out, 'X', sizeof out);
        const size_t len = progress_format(out, room, done, total, seconds, final, base);
        if (len >= room || out[len] != '\0') std::abort();
        if (std::memchr(out, '\n', len) != nullptr) std::abort();
        if (room == sizeof out && total > 0) {
            int pct = -1;
            if (std::sscanf(out, "%d%%", &pct) != 1 || pct < 0 || pct > 100) std::abort();
        }
    }
    return 0;
}
