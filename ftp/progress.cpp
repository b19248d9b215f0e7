/*
 * Draws a one-line transfer meter on standard output and reads the expected size out of a server
 * reply. A caller's ProgressMeter carries the state: progress_start resets it and fixes whether it
 * shows, progress_update redraws it under a time limit, and progress_end prints the last line and
 * switches it off. Both drawing paths go through draw, which has progress_format build the text.
 */
#include "ftp/progress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"

int progress = 1;

namespace {
constexpr auto MIN_INTERVAL = std::chrono::milliseconds(200);  // five lines a second at most
constexpr int BAR = 20;

// 1234 -> "1.21 KiB" style, for rates.
void human(char* out, size_t size, double v) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    // Stopping at u == 4 keeps the index inside units, so larger values stay in TiB.
    while (v >= 1024.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    std::snprintf(out, size, u == 0 ? "%.0f %s" : "%.2f %s", v, units[u]);
}

// Formats seconds as mm:ss, or h:mm:ss from an hour up, rounded to the nearest second: 59.6 gives
// 01:00. A negative value means unknown and, like one past 99:59:59, gives dashes.
void hms(char* out, size_t size, double s) {
    if (s < 0 || s > 359999) {
        std::snprintf(out, size, "--:--");
        return;
    }
    auto t = static_cast<long>(s + 0.5);
    if (t >= 3600) {
        std::snprintf(out, size, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    } else {
        std::snprintf(out, size, "%02ld:%02ld", t / 60, t % 60);
    }
}

void draw(ProgressMeter& m, int64_t done, bool final) {
    double s = std::chrono::duration<double>(ProgressMeter::Clock::now() - m.t0).count();
    char l[160];
    size_t n = progress_format(l, sizeof l, done, m.total, s, final, m.base);
    std::fputc('\r', stdout);
    std::fwrite(l, 1, n, stdout);
    std::fputs("\033[K", stdout);  // clear what a longer line left
    if (final) std::fputc('\n', stdout);
    std::fflush(stdout);
    m.drawn = true;
}
}  // namespace

size_t progress_format(char* out, size_t size, int64_t done, int64_t total, double seconds, bool final,
                       int64_t base) {
    char rate[32], left[32];
    double r = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // A restart point is any byte count the user or the server gave: the
    // position saturates rather than overflows.
    done = base > INT64_MAX - done ? INT64_MAX : done + base;
    human(rate, sizeof rate, r);
    int n;
    if (total > 0) {
        // The clamp keeps part at 1 or less, so stars cannot exceed BAR and the padding length
        // below cannot go negative. 250 of 1000 gives 25% and 5 stars.
        int64_t d = done > total ? total : done;
        // In floating point: d * 100 overflows for sizes past 2^63 / 100,
        // which a server may announce.
        const double part = static_cast<double>(d) / static_cast<double>(total);
        int pct = static_cast<int>(part * 100);
        int stars = static_cast<int>(part * BAR);
        char bar[BAR + 1];
        std::memset(bar, '*', static_cast<size_t>(stars));
        std::memset(bar + stars, ' ', static_cast<size_t>(BAR - stars));
        bar[BAR] = '\0';
        if (final) {
            hms(left, sizeof left, seconds);
        } else {
            hms(left, sizeof left, r > 0 ? static_cast<double>(total - d) / r : -1);
        }
        n = std::snprintf(out, size, "%3d%% |%s| %12" PRId64 " bytes %10s/s %s %s", pct, bar, done, rate, left,
                          final ? "    " : "ETA");
    } else {
        hms(left, sizeof left, seconds);
        n = std::snprintf(out, size, "%12" PRId64 " bytes %10s/s %s", done, rate, left);
    }
    if (n < 0) return 0;
    // snprintf returns the untruncated length, so a cut line counts as size - 1; size must be at
    // least 1.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

int64_t progress_size_from_reply(const char* reply) {
    // The last parenthesis is used because a file name earlier in the reply may contain one.
    const char* p = std::strrchr(reply, '(');
    if (p == nullptr) return -1;
    int64_t v = 0;
    int digits = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p) {
        // Eighteen digits always fit in int64_t, so v cannot overflow.
        if (++digits > 18) return -1;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0 || std::strncmp(p, " bytes)", 7) != 0) return -1;
    return v;
}

bool progress_wanted() { return progress && !hash && verbose > 0 && isatty(1); }

void progress_start(ProgressMeter& m, int64_t total) {
    // This also clears base, so a restarted transfer must set it after this call.
    m = ProgressMeter{};
    m.on = progress_wanted();
    m.total = total;
    // With last equal to t0, a transfer shorter than MIN_INTERVAL shows only its final line.
    m.t0 = m.last = ProgressMeter::Clock::now();
}

void progress_update(ProgressMeter& m, int64_t done) {
    if (!m.on) return;
    auto now = ProgressMeter::Clock::now();
    if (now - m.last < MIN_INTERVAL) return;
    m.last = now;
    draw(m, done, false);
}

void progress_end(ProgressMeter& m, int64_t done) {
    if (!m.on) return;
    draw(m, done, true);
    m.on = false;
}

void setprogress(int, char**) {
    progress = !progress;
    std::printf("Progress meter %s.\n", progress ? "on" : "off");
    code = progress;
}
