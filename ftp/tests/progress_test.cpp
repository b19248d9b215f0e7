// The progress meter's line and the size of a 150 reply.
#include <gtest/gtest.h>

#include <string>

#include "ftp/progress.h"

TEST(ProgressLine, KnownAndUnknownSizes) {
    char l[160];
    progress_format(l, sizeof l, 50 << 20, 200 << 20, 5.0, false);
    EXPECT_EQ(std::string(l), " 25% |*****               |     52428800 bytes  10.00 MiB/s 00:15 ETA");
    progress_format(l, sizeof l, 200 << 20, 200 << 20, 20.0, true);
    EXPECT_EQ(std::string(l), "100% |********************|    209715200 bytes  10.00 MiB/s 00:20     ");
    progress_format(l, sizeof l, 1536, -1, 2.0, false);
    EXPECT_EQ(std::string(l), "        1536 bytes      768 B/s 00:02");
    // More than announced (a file that grew) stays at 100%.
    progress_format(l, sizeof l, 300, 200, 1.0, false);
    EXPECT_EQ(std::string(l).substr(0, 4), "100%");
    // No time yet: no rate, no estimate.
    progress_format(l, sizeof l, 0, 100, 0.0, false);
    EXPECT_NE(std::string(l).find("--:-- ETA"), std::string::npos);
}

// Sizes a server may announce (18 digits) and restart points `restart`
// takes (any long long): the position and the percentage neither overflow
// nor leave 0-100.
TEST(ProgressLine, AnnouncedSizesAndRestartPointsPastTheProductRange) {
    char l[160];
    const int64_t announced = 999999999999999999;
    progress_format(l, sizeof l, 1 << 20, announced, 1.0, false, 100000000000000000);
    EXPECT_EQ(std::string(l).substr(0, 4), " 10%") << l;
    progress_format(l, sizeof l, 1 << 20, announced, 1.0, false, INT64_MAX);
    EXPECT_EQ(std::string(l).substr(0, 4), "100%") << l;
    EXPECT_NE(std::string(l).find(" 9223372036854775807 bytes"), std::string::npos) << l;
}

TEST(ProgressLine, SizeFromThe150Reply) {
    EXPECT_EQ(progress_size_from_reply("150 Opening BINARY mode data connection for f (1048576 bytes)."), 1048576);
    EXPECT_EQ(progress_size_from_reply("150 Here it comes."), -1);
    EXPECT_EQ(progress_size_from_reply("150 x (12 blocks)"), -1);
    EXPECT_EQ(progress_size_from_reply("150 x (99999999999999999999 bytes)"), -1);
}
