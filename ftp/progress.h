// The transfer progress meter: one line redrawn in place, at most five
// times a second, with the percentage (when the size is known), the bytes
// so far, the rate and the time left.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

extern int progress;  // the setting: meter on when output is a terminal and hash is off

struct ProgressMeter {
    using Clock = std::chrono::steady_clock;
    bool on = false;
    int64_t total = -1;  // bytes expected, -1 unknown
    int64_t base = 0;    // bytes the file had before (a restarted transfer)
    Clock::time_point t0, last;
    bool drawn = false;
};

// Whether a transfer now would show the meter.
bool progress_wanted();
// Start a meter for a transfer of `total` bytes (-1 unknown).
void progress_start(ProgressMeter& m, int64_t total);
// Bytes moved so far; redraws when 200 ms have passed since the last line.
void progress_update(ProgressMeter& m, int64_t done);
// The final line, ended with a newline (nothing if the meter is off).
void progress_end(ProgressMeter& m, int64_t done);
// The line for `done` of `total` bytes after `seconds` (for tests): at most
// size - 1 characters, no newline.
// `base` bytes were there before the transfer began: they count towards the
// position shown, not towards the rate.
size_t progress_format(char* out, size_t size, int64_t done, int64_t total, double seconds, bool final,
                       int64_t base = 0);
// The size in a 150 reply's "(N bytes)", or -1.
int64_t progress_size_from_reply(const char* reply);

void setprogress(int argc, char* argv[]);
