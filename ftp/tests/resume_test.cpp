/*
 * Checks the parsing of 213 replies that carry a file size or a modification time, the printing of
 * a UTC time, and the meter of a restarted transfer. The parsers take the whole reply line, code
 * included, and turn down anything but a well-formed 213. Each table row has a name that is
 * printed when it fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "ftp/progress.h"
#include "ftp/resume.h"

namespace {
struct SizeCase {
    const char* name;
    const char* reply;
    int64_t want;
};

// Eighteen nines fit an int64_t; nineteen exceed its maximum of 9223372036854775807, so the answer
// must be -1 and not a wrapped number.
TEST(ResumeParse, SizeReplies) {
    const SizeCase cases[] = {
        {"plain", "213 8388608", 8388608},
        {"zero", "213 0", 0},
        {"eighteen digits", "213 999999999999999999", 999999999999999999},
        {"nineteen digits overflow", "213 9999999999999999999", -1},
        {"other code", "550 No such file", -1},
        {"no number", "213 ", -1},
        {"trailing text", "213 12 bytes", -1},
        {"sign", "213 -5", -1},
        {"continuation form", "213-12", -1},
        {"short", "213", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_size_reply(c.reply), c.want) << c.name;
}

struct TimeCase {
    const char* name;
    const char* reply;
    bool ok;
    // Compared only when ok is true; the failing rows hold 0 as a filler.
    int64_t want;  // seconds since 1970, UTC
};

// Second 60 is accepted and runs on into the next day: 883699200 is 1998-01-02 00:00:00.
TEST(ResumeParse, ModificationTimes) {
    const TimeCase cases[] = {
        {"epoch", "213 19700101000000", true, 0},
        {"leap day", "213 20200229123456", true, 1582979696},
        {"fraction ignored", "213 20200229123456.789", true, 1582979696},
        {"leap second", "213 19980101235960", true, 883699200},
        {"not a leap year", "213 20210229000000", false, 0},
        {"month 13", "213 20201301000000", false, 0},
        {"day 31 of april", "213 20200431000000", false, 0},
        {"hour 24", "213 20200101240000", false, 0},
        {"before 1970", "213 19691231235959", false, 0},
        {"short", "213 2020010100000", false, 0},
        {"empty fraction", "213 20200101000000.", false, 0},
        {"letters", "213 2020010100000x", false, 0},
        {"trailing blank", "213 20200101000000 ", false, 0},
        {"error reply", "550 Not a plain file", false, 0},
        {"old year 19100 bug", "213 191000101000000", false, 0},
    };
    for (const auto& c : cases) {
        // A value no row expects: with 0 here, a parser that returned true without storing a time
        // would pass the epoch row.
        int64_t when = -7;
        EXPECT_EQ(parse_mdtm_reply(c.reply, &when), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(when, c.want) << c.name;
        }
    }
}

TEST(ResumeParse, UtcFormat) {
    char out[40];
    format_utc(1582979696, out, sizeof out);
    EXPECT_STREQ(out, "2020-02-29 12:34:56 UTC");
}

// A restarted transfer's meter: the position counts the bytes that were
// there, the rate only those moved now.
TEST(ResumeProgress, MeterCountsFromTheRestartPoint) {
    char out[160];
    // 6000 there plus 2000 moved make 8000 of 8000; without the restart point it would read 25%.
    progress_format(out, sizeof out, 2000, 8000, 1.0, false, 6000);
    std::string line(out);
    EXPECT_EQ(line.substr(0, 4), "100%") << line;
    // Were the 3000 bytes already there counted in the rate, it would show 4000 B/s and one second
    // left.
    progress_format(out, sizeof out, 1000, 8000, 1.0, false, 3000);
    line = out;
    EXPECT_EQ(line.substr(0, 4), " 50%") << line;
    EXPECT_NE(line.find(" 4000 bytes"), std::string::npos) << line;
    EXPECT_NE(line.find("1000 B/s"), std::string::npos) << line;
    // 4000 left at 1000 B/s.
    EXPECT_NE(line.find("00:04 ETA"), std::string::npos) << line;
}
}  // namespace
