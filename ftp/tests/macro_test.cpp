/*
 * Tests macro expansion and macro running at three levels. The first tests call macro_expand
 * directly with hand-made words. The Macros fixture defines macros by passing .netrc text to
 * netrc_lookup, then writes a "$ name" command into the global line, splits it with makeargv and
 * runs it with domacro. Results are read from captured standard output and from globals such as
 * bell, hash, code and macnum, so each test has to put those into a known state before it runs a
 * macro.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"
#include "ftp/netrc.h"

namespace {
TEST(MacroExpand, Table) {
    char c0[] = "$", c1[] = "m", c2[] = "a.txt", c3[] = "b", c4[] = "c";
    // The words are laid out as for a typed "$ m a.txt b c", so $n stands for argv[n + 1]: $1 is
    // argv[2], "a.txt", and $0 is argv[1], "m". $i instead takes argv[loop] directly, so loop 3
    // gives "b", while loop 5 equals argc and gives nothing.
    char* argv[] = {c0, c1, c2, c3, c4, nullptr};
    struct {
        const char* src;
        int argc;
        int loop;
        const char* want;
        bool looping;
    } rows[] = {
        {"get $1", 5, 2, "get a.txt", false},
        {"  \tget $1 $2", 5, 2, "get a.txt b", false},  // leading blanks skipped
        {"delete $i", 5, 3, "delete b", true},
        {"delete $i", 5, 5, "delete ", true},           // loop past the words: nothing
        {"get $9", 5, 2, "get ", false},                // missing argument: nothing
        {"get $12", 5, 2, "get ", false},               // all digits form the number
        {"echo \\$1 costs $", 5, 2, "echo $1 costs $", false},
        {"x$y", 5, 2, "x$y", false},
        {"a\\\\b\\", 5, 2, "a\\b", false},             // escaped backslash; a lone final one dropped
        {"$0", 5, 2, "m", false},                       // $0 is the macro name's place
        {"$1", 2, 2, "", false},                        // no arguments at all
    };
    for (const auto& r : rows) {
        char out[LINE_SIZE];
        // Set anew for each row, so a true left by a $i row can't make a later row look like a
        // looping one.
        bool looping = false;
        ASSERT_TRUE(macro_expand(r.src, argv, r.argc, r.loop, out, sizeof out, &looping)) << r.src;
        EXPECT_STREQ(out, r.want) << r.src;
        EXPECT_EQ(looping, r.looping) << r.src;
    }
}

TEST(MacroExpand, NeverPastTheLine) {
    // Two copies of this word need 4 + 150 + 1 + 150 = 305 characters. The first copy fits and the
    // second does not, so the limit is met in the middle of an argument.
    std::string big(150, 'w');
    std::vector<char> w(big.begin(), big.end());
    w.push_back('\0');
    char c0[] = "$", c1[] = "m";
    char* argv[] = {c0, c1, w.data(), nullptr};
    char out[LINE_SIZE + 8];
    // The 8 bytes after LINE_SIZE act as a guard: macro_expand is told only about LINE_SIZE bytes,
    // so any 'Z' that changes there was overwritten by a store past the limit.
    std::memset(out, 'Z', sizeof out);
    bool looping = false;
    EXPECT_FALSE(macro_expand("get $1 $1", argv, 3, 2, out, LINE_SIZE, &looping));
    for (size_t i = LINE_SIZE; i < sizeof out; ++i) EXPECT_EQ(out[i], 'Z');
    // One short of the limit fits: 199 characters and the NUL.
    std::string exact(199 - 4, 'e');
    // argv needs writable char pointers, hence the copy into a vector with its own NUL. "get "
    // takes 4 characters and the word 195, which makes 199.
    std::vector<char> e(exact.begin(), exact.end());
    e.push_back('\0');
    argv[2] = e.data();
    EXPECT_TRUE(macro_expand("get $1", argv, 3, 2, out, LINE_SIZE, &looping));
    EXPECT_EQ(std::strlen(out), 199u);
}

class Macros : public ::testing::Test {
protected:
    // macnum is shared by the whole program. Macros left from another test would count towards the
    // limit of 16 and could clash by name with new ones.
    void SetUp() override { macnum = 0; }
    void TearDown() override { macnum = 0; }
    // Gives the stored body with each NUL shown as '|', so line ends can be compared. mac_end is
    // the index of the last byte, not one past it. An empty body has mac_end equal to mac_start,
    // while even a one-letter line takes two bytes, so equality can only mean empty.
    static std::string body(int i) {
        const macel& m = macros[i];
        std::string s;
        if (m.mac_end == m.mac_start) return s;
        for (size_t p = m.mac_start; p <= m.mac_end; ++p) s += macbuf[p] == '\0' ? '|' : macbuf[p];
        return s;
    }
    // The text must end with an empty line, or netrc_lookup returns -1. ASSERT_EQ returns from
    // this helper alone, which is why it is void; the calling test goes on after a failure.
    static void define(const char* name, const char* text) {
        std::string t = std::string("machine h macdef ") + name + "\n" + text;
        NetrcValues v;
        ASSERT_EQ(netrc_lookup(t, "h", false, v), 0);
    }
};

// A macro running "$" on itself, directly or through another, stops at the
// nesting limit instead of exhausting the stack; its other lines still run.
TEST_F(Macros, SelfCallStopsAtTheNestingLimit) {
    // bell comes before the nested call, so it toggles once at each of the 8 permitted levels and
    // ends at 0 again. The ninth call is refused with the message.
    define("self", "bell\n$ self\n\n");
    define("ping", "$ pong\n\n");
    define("pong", "$ ping\n\n");
    bell = 0;
    testing::internal::CaptureStdout();
    std::snprintf(line, sizeof line, "$ self");
    makeargv();
    domacro(margc, margv);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Macro self not run: macros nested deeper than 8."), std::string::npos) << out;
    EXPECT_EQ(bell, 0) << "bell toggled an even number (8) of times";
    EXPECT_EQ(code, -1);
    testing::internal::CaptureStdout();
    std::snprintf(line, sizeof line, "$ ping");
    makeargv();
    domacro(margc, margv);
    out = testing::internal::GetCapturedStdout();
    // Only "Macro p" is looked for, so the test does not depend on which of the two macros meets
    // the limit.
    EXPECT_NE(out.find("Macro p"), std::string::npos) << out;
    EXPECT_STREQ(line, "$ ping") << "the caller's line is put back";
}

TEST_F(Macros, UnknownCommandsAndMissingMacros) {
    // One line for each way to fail: an unknown word, a prefix shared by several commands, and a
    // command that needs a connection. The bell line last shows that the macro got past all three.
    define("m", "nosuchcmd\nd\nget x\nbell\n\n");
    bell = 0;
    testing::internal::CaptureStdout();
    std::snprintf(line, sizeof line, "$ m");
    makeargv();
    // Makes "get x" stop at "Not connected." instead of trying a transfer.
    connected = 0;
    domacro(margc, margv);
    std::snprintf(line, sizeof line, "$ zz");
    makeargv();
    domacro(margc, margv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "?Invalid command\n?Ambiguous command\nNot connected.\nBell mode on.\n'zz' macro not found.\n");
    EXPECT_EQ(bell, 1) << "a failing line does not stop the macro";
    bell = 0;
}

TEST_F(Macros, LoopRunsOncePerWord) {
    define("t", "hash\n\n");
    define("l", "$ t $i\n\n");  // $i marks the macro as looping
    hash = 0;
    testing::internal::CaptureStdout();
    // Three words give three passes, and each runs t, which toggles hash: on, off, on. It ends
    // switched on, so it is cleared below.
    std::snprintf(line, sizeof line, "$ l x y z");
    makeargv();
    domacro(margc, margv);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Hash mark printing on.\nHash mark printing off.\nHash mark printing on.\n");
    hash = 0;
}

TEST_F(Macros, BodiesShareTheBufferAndEndAtAnEmptyLine) {
    define("a", "one\ntwo\n\n");
    // The body is the closing empty line alone. It still takes one byte of the buffer, as the
    // start of the macro after it shows.
    define("e", "\n");
    define("b", "three\n\n");
    ASSERT_EQ(macnum, 3);
    EXPECT_EQ(body(0), "one|two|");
    EXPECT_EQ(body(1), "");
    EXPECT_EQ(body(2), "three|");
    EXPECT_EQ(macros[1].mac_start, macros[0].mac_end + 1);
    EXPECT_EQ(macros[2].mac_start, macros[1].mac_end + 1);
}

TEST_F(Macros, BufferAndCountLimits) {
    // A body that would pass the 4096-byte buffer is refused before a byte
    // is stored past it.
    std::string big(MACBUF_SIZE, 'x');
    std::string t = "machine h macdef big\n" + big + "\n\n";
    NetrcValues v;
    testing::internal::CaptureStdout();
    EXPECT_EQ(netrc_lookup(t, "h", false, v), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "4K macro buffer exceeded\n");
    EXPECT_EQ(macnum, 0);
    // Exactly filling it is fine: 4095 characters and the NUL.
    t = "machine h macdef fill\n" + std::string(MACBUF_SIZE - 1, 'y') + "\n\n";
    EXPECT_EQ(netrc_lookup(t, "h", false, v), 0);
    EXPECT_EQ(macnum, 1);
    EXPECT_EQ(macros[0].mac_end, MACBUF_SIZE - 1);
    // Resetting the count also frees the buffer: "fill" used all 4096 bytes, yet the next 16
    // macros are expected to fit.
    macnum = 0;
    std::string many = "machine h";
    // The names m0 to m16 differ within their first 8 characters, so no duplicate is reported and
    // the 17th definition fails on the count alone. The 16 before it stay defined.
    for (int i = 0; i < 17; ++i) many += " macdef m" + std::to_string(i) + "\nx\n\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(netrc_lookup(many, "h", false, v), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Limit of 16 macros have already been defined\n");
    EXPECT_EQ(macnum, 16);
}
}  // namespace
