// The reply parsers of RFC 3659 sections 3 and 4, pure over the reply's
// last line.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ftp/resume.h"

namespace {
// The text after "213 ", or an empty view when the line is not a 213 reply.
std::string_view after_213(std::string_view r) {
    if (r.size() < 5 || r.substr(0, 4) != "213 ") return {};
    return r.substr(4);
}

bool digits(std::string_view s, size_t from, size_t n, int* out) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}
}  // namespace

int64_t parse_size_reply(std::string_view reply) {
    std::string_view s = after_213(reply);
    // 18 digits keep the value within int64_t; no file is larger.
    if (s.empty() || s.size() > 18) return -1;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool parse_mdtm_reply(std::string_view reply, int64_t* when) {
    std::string_view s = after_213(reply);
    if (s.size() < 14) return false;
    // An optional fraction of a second (".sss"), ignored.
    if (s.size() > 14) {
        if (s[14] != '.' || s.size() == 15 || s.size() > 24) return false;
        for (size_t i = 15; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
        }
    }
    int y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, &y) || !digits(s, 4, 2, &mo) || !digits(s, 6, 2, &d) || !digits(s, 8, 2, &h) ||
        !digits(s, 10, 2, &mi) || !digits(s, 12, 2, &se)) {
        return false;
    }
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // RFC 3659 allows a leap second (60).
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1] || h > 23 || mi > 59 || se > 60) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    *when = static_cast<int64_t>(timegm(&tm));
    return true;
}

void format_utc(int64_t when, char* out, size_t size) {
    std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) {
        std::snprintf(out, size, "?");
        return;
    }
    std::strftime(out, size, "%Y-%m-%d %H:%M:%S UTC", &tm);
}
