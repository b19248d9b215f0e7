/*
 * Tests the rules for local file names: which server-sent names are accepted, how unprintable
 * bytes are displayed, how gunique picks a free name and how FnLen shortens names for FAT. The
 * gunique tests work on real files in a temporary directory that the fixture makes current. The
 * FnLen test swaps the fnlen_is_fat function pointer to choose the file system's answer, then
 * restores it for a last check against the real one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/safename.h"

namespace {
TEST(ServerNames, OnlyNamesInsideTheCurrentDirectory) {
    struct {
        const char* name;
        bool safe;
    } rows[] = {
        {"file.txt", true},   {"d/f", true},         {"..x", true},         {"a..b/c", true},
        {"../x", false},      {"/tmp/x", false},     {"a/../../x", false},  {"..", false},
        {"\\x", false},       {"c:x", false},        {"a\\..\\b", false},   {"x/..", false},
        {"bad\x1b[2J", false}, {"tab\tname", false}, {"del\x7f", false},
        // "-" is standard output to get; C1 controls in either form.
        {"-", false},          {"-x", true},         {"csi\x9b" "2J", false}, {"csi\xc2\x9b" "2J", false},
        {"caf\xc3\xa9", true}, {"latin1 caf\xe9", true},
    };
    for (const auto& r : rows) {
        // A null result means the name is accepted. ".." is refused only as a whole path
        // component, so "a..b/c" passes and "x/.." does not.
        EXPECT_EQ(unsafe_local_name(r.name) == nullptr, r.safe) << r.name;
    }
    EXPECT_EQ(printable_name("a\x1b[2Jb"), "a?[2Jb");
    // The literal is split because a \x escape takes in every hex digit after it, so "\x9b2" would
    // be read as one escape.
    EXPECT_EQ(printable_name("a\x9b" "2Jb"), "a\\x9b2Jb");
}

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/ftpnamesXXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Leave the directory before removing it; otherwise the process would go on with a current
        // directory that no longer exists, and later tests with relative paths would fail.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    static void touch(const std::string& n) { std::ofstream(n).put('x'); }
    std::string dir_;
    std::filesystem::path old_;
};

// Names keep to eight characters plus an extension. With an extension, a longer number replaces
// letters: "report1.txt" is followed in time by "repor10.txt". A long name without one is cut to
// eight and the number becomes the extension.
TEST_F(InTempDir, UniqueLocalNames) {
    struct {
        const char* name;
        const char* first;
        const char* tenth;
    } rows[] = {
        {"report.txt", "report1.txt", "repor10.txt"},
        {"abcdefgh.txt", "abcdefg1.txt", "abcdef10.txt"},
        {"abcdefghij", "abcdefgh.1", "abcdefgh.10"},
        {"abc", "abc1", "abc10"},
        {"abc.txt", "abc1.txt", "ab10.txt"},
    };
    for (const auto& r : rows) {
        touch(r.name);
        char* u = gunique(r.name);
        ASSERT_NE(u, nullptr) << r.name;
        EXPECT_STREQ(u, r.first) << r.name;
        // gunique only proposes a name and does not create the file. The first result was not
        // touched, so this loop gets number 1 again and creates 1 to 9, which leaves 10 for the
        // call after it.
        for (int k = 1; k < 10; ++k) {
            u = gunique(r.name);
            ASSERT_NE(u, nullptr);
            touch(u);
        }
        u = gunique(r.name);
        ASSERT_NE(u, nullptr);
        EXPECT_STREQ(u, r.tenth) << r.name;
    }
}

TEST_F(InTempDir, UniqueNameChangesOnlyTheLastComponent) {
    // The directory name has a dot and the file name has none, so a search for the extension over
    // the whole path would put the number in the wrong place.
    std::filesystem::create_directory("a.d");
    touch("a.d/report");
    char* u = gunique("a.d/report");
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u, "a.d/report1");
}

TEST_F(InTempDir, UniqueNameGivesUpAfter99) {
    touch("x");
    for (int k = 1; k < 100; ++k) touch("x" + std::to_string(k));
    testing::internal::CaptureStdout();
    EXPECT_EQ(gunique("x"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "runique: can't find unique file name.\n");
}

TEST(FatNames, ShortenedOnlyOnFat) {
    auto saved = fnlen_is_fat;
    struct {
        const char* in;
        bool fat;
        const char* out;
    } rows[] = {
        {"longname.html", true, "longname.htm"},
        {"averyverylongname.txt", true, "averyver.txt"},
        {"averyverylongname", true, "averyver"},
        {"dir/averyverylongname.text", true, "dir/averyver.tex"},
        {"a.b.cdef", true, "a.b.c"},
        {"longname.html", false, "longname.html"},
    };
    for (const auto& r : rows) {
        bool fat = r.fat;
        // A lambda converts to a plain function pointer only if it captures nothing. A static
        // local can be used without capture, so the row's value is handed over through it.
        static bool s_fat;
        s_fat = fat;
        fnlen_is_fat = [](const char*) { return s_fat ? 1 : 0; };
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", r.in);
        // FnLen shortens the name in place. The extension starts at the first dot of the last
        // component: in "a.b.cdef" it is "b.cdef", cut to three characters as "b.c".
        FnLen(buf);
        EXPECT_STREQ(buf, r.out) << r.in;
    }
    // A query that fails leaves the name and reports it.
    fnlen_is_fat = [](const char*) { return -2; };
    // A negative answer means that the query failed; the message shows it without its sign.
    char keep[] = "averyverylongname.txt";
    testing::internal::CaptureStdout();
    FnLen(keep);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Return code 2 from SYSVOLQUERY.\n");
    EXPECT_STREQ(keep, "averyverylongname.txt");
    EXPECT_EQ(code, -1);
    fnlen_is_fat = saved;
    // The real check on a Linux file system keeps long names.
    char buf[64] = "/tmp/averyverylongname.html";
    FnLen(buf);
    EXPECT_STREQ(buf, "/tmp/averyverylongname.html");
}
}  // namespace
