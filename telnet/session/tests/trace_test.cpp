// The debug trace, byte for byte, and whole dumps from two threads.
#include "telnet/session/tests/session_fixture.h"

#include "telnet/session/send.h"
#include "telnet/session/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace session_test;

namespace {

// Gives each test a fresh session whose debug file is a temporary file named after the process id,
// so test programs running at the same time don't share one.
class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_session();
        path_ = ::testing::TempDir() + "session_trace_" + std::to_string(::getpid()) + ".log";
        // The file is opened for appending, so leftover text would stay ahead of the expected
        // bytes, and mode 0600 applies only when the open creates the file.
        std::remove(path_.c_str());
        g_session.debugFile = session_open_append(path_.c_str());
        ASSERT_NE(g_session.debugFile, nullptr);
        g_session.traceOn = 1;
        g_session.localEcho = 0;
        std::strcpy(g_session.hostName, "host.example");
    }
    void TearDown() override {
        std::fclose(g_session.debugFile);
        g_session.debugFile = nullptr;
        g_session.traceOn = 0;
        std::remove(path_.c_str());
    }
    // Reads the file while the session still has it open; this works because the trace flushes
    // after each line it writes.
    std::string contents() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string path_;
    HostPair host;
};

TEST_F(Trace, ThreeSentBytes) {
    const uint8_t b[3] = {255, 251, 31};
    ASSERT_EQ(send_to_host(b, 3, SEND_PROTOCOL), 3);
    std::string want = ">>>> SEND TO host.example >>>> \n";
    want += "ff fb 1f ";
    // Three bytes leave 16 - 3 = 13 empty cells, each three blanks wide like a printed byte.
    for (int i = 0; i < 13; ++i) want += "   ";
    // Only bytes below 0x20 become dots, so 0x1f does while 0xff and 0xfb stay raw.
    want += "  \xff\xfb.\n";
    EXPECT_EQ(contents(), want);
    EXPECT_EQ(host.take(), "\xff\xfb\x1f");
}

TEST_F(Trace, SixteenReceivedBytesNoPadding) {
    uint8_t b[16];
    // The values run from 0x1e to 0x2d, crossing the limit at 0x20: two dots, then a real space.
    for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(0x1e + i);
    trace_dump(0, b, 16);
    EXPECT_EQ(contents(),
              "<<<< RECV FROM host.example <<<< \n"
              "1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d   .. !\"#$%&'()*+,-\n");
}

TEST_F(Trace, SeventeenBytesTwoLinesAndEmptyReceive) {
    uint8_t b[17];
    std::memset(b, 'a', sizeof b);
    trace_dump(0, b, 17);
    // With a count of 0 the header is still written, with no lines under it.
    trace_dump(0, b, 0);
    std::string line2 = "61 ";
    for (int i = 0; i < 15; ++i) line2 += "   ";
    line2 += "  a\n";
    EXPECT_EQ(contents(), "<<<< RECV FROM host.example <<<< \n"
                          "61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61   aaaaaaaaaaaaaaaa\n" +
                              line2 + "<<<< RECV FROM host.example <<<< \n");
}

TEST_F(Trace, FileIsPrivate) {
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A dump is never split by the other thread's: every header is followed by
// exactly its own lines.
TEST_F(Trace, DumpsOfTwoThreadsNeverInterleave) {
    // 300 blocks from each thread give the two dumps many chances to meet.
    constexpr int kBlocks = 300;
    std::thread sender([&] {
        uint8_t b[40];
        std::memset(b, 'S', sizeof b);
        for (int i = 0; i < kBlocks; ++i) send_to_host(b, sizeof b, SEND_PROTOCOL);
    });
    std::thread receiver([&] {
        uint8_t b[40];
        std::memset(b, 'R', sizeof b);
        for (int i = 0; i < kBlocks; ++i) trace_dump(0, b, sizeof b);
    });
    std::thread drain([&] {
        // Runs until all 300 * 40 = 12000 sent bytes have been taken, so the sender is not left
        // facing a full connection.
        for (int got = 0; got < kBlocks * 40;) got += static_cast<int>(host.take(200).size());
    });
    sender.join();
    receiver.join();
    drain.join();
    std::istringstream in(contents());
    std::string line;
    int headers = 0;
    while (std::getline(in, line)) {
        char want = line.rfind(">>>>", 0) == 0 ? 'S' : 'R';
        ASSERT_TRUE(line.rfind(">>>>", 0) == 0 || line.rfind("<<<<", 0) == 0) << line;
        ++headers;
        // 40 bytes make lines of 16, 16 and 8, all of which must carry the letter that goes with
        // the header.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            // The text starts at column 50, after 16 hex cells of three characters and two spaces,
            // even on the short line.
            std::string text = line.substr(16 * 3 + 2);
            EXPECT_EQ(text, std::string(i < 2 ? 16 : 8, want));
        }
    }
    EXPECT_EQ(headers, 2 * kBlocks);
}

}  // namespace
