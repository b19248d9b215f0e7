// Local wildcard expansion in a scratch directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/glob.h"

namespace fs = std::filesystem;

namespace {

// Runs glob() on relative patterns inside a fresh temporary directory, which the fixture makes
// current for each test and removes afterwards. Tests create files with touch(), then call
// expand(), which copies the returned list into a vector and frees it. Failures are read from the
// global globerr, which can be set even when some names come back, so the limit tests check both.
struct Glob : testing::Test {
    fs::path old, dir;
    void SetUp() override {
        char tmpl[] = "/tmp/ftpglob.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // Leaves the scratch directory before deleting it, so the process is not left in a
        // directory that no longer exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    static void touch(const fs::path& p) {
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
};

std::vector<std::string> expand(const char* pattern) {
    std::vector<std::string> out;
    char** list = glob(pattern);
    for (char** p = list; p && *p; ++p) out.emplace_back(*p);
    blkfree(list);
    return out;
}

using V = std::vector<std::string>;

TEST_F(Glob, Patterns) {
    for (const char* f : {"a.c", "b.c", "B.c", ".hidden.c", "[x].c", "br{a}.c", "sub/x.txt", "sub/y.txt",
                          "sub/.z.txt", "d1/f", "d2/f", "d3/g", "s p/x.c", "lit*.c"})
        touch(f);
    // A link to itself cannot be resolved: opening it fails with ELOOP, which is 40 on Linux, the
    // number in the expected message.
    fs::create_directory_symlink("loop", "loop");
    struct Row {
        const char* pattern;
        V want;
        const char* err;
    };
    const Row rows[] = {
        {"*.c", {"B.c", "[x].c", "a.c", "b.c", "br{a}.c", "lit*.c"}, nullptr},  // byte order
        {"?.c", {"B.c", "a.c", "b.c"}, nullptr},
        {"b*", {"b.c", "br{a}.c"}, nullptr},  // case matters
        {".*.c", {".hidden.c"}, nullptr},
        {"sub/*.txt", {"sub/x.txt", "sub/y.txt"}, nullptr},
        {"sub/.*", {"sub/.z.txt"}, nullptr},  // never "." or ".."
        {"su?", {"sub"}, nullptr},
        {"d*/f", {"d1/f", "d2/f"}, nullptr},
        {"[ds]*/", {"d1/", "d2/", "d3/", "s p/", "sub/"}, nullptr},  // directories only
        {"[ab]*.c", {"a.c", "b.c", "br{a}.c"}, nullptr},
        {"br{a}*", {"br{a}.c"}, nullptr},
        {"lit\\*.c", {"lit*.c"}, nullptr},      // a quoted '*' is itself
        {"s\\ p/*.c", {"s p/x.c"}, nullptr},    // quoting in the kept directory
        {"d?/\\f", {"d1/f", "d2/f"}, nullptr},  // and in a plain component
        {"*.zz", {}, nullptr},
        {"nosuch/*.c", {}, "Directory not found"},
        {"a.c/*", {}, "Directory not found"},
        {"loop/*", {}, "Return code from SysScanFirst is   40\n"},
        // Without '*' or '?' the name is kept as typed, existing or not.
        {"nofile.c", {"nofile.c"}, nullptr},
        {"[ab].c", {"[ab].c"}, nullptr},
        {"", {""}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        // The marker shows that glob() itself clears globerr when a wildcard pattern succeeds or
        // matches nothing.
        globerr = "stale";
        EXPECT_EQ(expand(row.pattern), row.want);
        if (row.err) {
            EXPECT_STREQ(globerr, row.err);
        } else if (std::string(row.pattern).find_first_of("*?") != std::string::npos) {
            EXPECT_EQ(globerr, nullptr);
        }
    }
    // No match gives a null list, which expand() cannot tell from an empty one.
    EXPECT_EQ(glob("*.zz"), nullptr);
}

TEST_F(Glob, NameCountLimit) {
    // Five-character names: 2046 of them take 12276 characters, within the
    // character limit, so the name count is what stops the 2047th.
    for (int i = 0; i < GLOB_MAXNAMES + 1; ++i) touch("f" + std::to_string(1000 + i));
    V got = expand("f*");
    EXPECT_STREQ(globerr, "Arguments too long");
    // All names have four digits, so byte order is number order. With 2046 names kept, the last is
    // f3045 and the one left out is f3046.
    ASSERT_EQ(got.size(), static_cast<size_t>(GLOB_MAXNAMES));
    EXPECT_EQ(got.front(), "f1000");
    EXPECT_EQ(got.back(), "f" + std::to_string(1000 + GLOB_MAXNAMES - 1));
}

TEST_F(Glob, CharacterLimit) {
    // 100-character names: 121 fit in 12284 characters (101 each), 122 do not.
    for (int i = 0; i < 200; ++i) touch(std::to_string(100 + i) + std::string(97, 'n'));
    // 121 * 101 = 12221 fits and 122 * 101 = 12322 does not; 200 files stay far below the name
    // limit.
    V got = expand("*n");
    EXPECT_STREQ(globerr, "Arguments too long");
    EXPECT_EQ(got.size(), 121u);
}

TEST_F(Glob, PathLimit) {
    EXPECT_EQ(glob((std::string(510, 'p') + "*").c_str()), nullptr);
    EXPECT_STREQ(globerr, "Pathname too long");

    // Results longer than 510 characters are not taken.
    fs::path deep = fs::path(std::string(250, 'a')) / std::string(250, 'b');
    // The directory part is 250 + 1 + 250 = 501 characters. "/short" makes 507, which is taken;
    // the 20-character name makes 522, which is dropped and sets globerr.
    touch(deep / "short");
    touch(deep / std::string(20, 'l'));
    V got = expand((deep.string() + "/*").c_str());
    EXPECT_EQ(got, V{(deep / "short").string()});
    EXPECT_STREQ(globerr, "Pathname too long");
}

}  // namespace
