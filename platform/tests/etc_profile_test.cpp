// The ETC rule and the profile reader over fixture directories.
#include "platform/etc_path.h"
#include "platform/install_dir.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private ETC directory, removed at the end; ETC and HOME restored.
class EtcFixture : public ::testing::Test {
protected:
    // SetUp gives each test a new directory here and TearDown deletes it with everything in it.
    // Paths passed to write() are relative to it.
    fs::path dir;
    std::string saved_etc, saved_home;
    // An unset variable and one set to an empty string both leave the saved text empty. The flags
    // tell them apart, so that TearDown removes the first and sets the second again.
    bool had_etc = false, had_home = false;

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/ntk_etc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (const char* e = getenv("ETC")) { had_etc = true; saved_etc = e; }
        if (const char* h = getenv("HOME")) { had_home = true; saved_home = h; }
        setenv("ETC", dir.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(dir);
        if (had_etc) setenv("ETC", saved_etc.c_str(), 1); else unsetenv("ETC");
        if (had_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
    }
    // The parent directories come first because ofstream does not create them. Binary mode keeps
    // CR LF as given, and the temporary stream closes at the end of the statement, so the file is
    // complete when the caller goes on.
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
};

TEST_F(EtcFixture, NamesUnderEtcMatchExactlyThenWithoutCase) {
    write("ntkit.ini", "x");
    write("hosts", "x");
    write("HOSTS", "x");
    write("Services", "x");
    write("DbcsConv/932toeuc.cnv", "x");
    struct Row { const char* name; std::string expect; } rows[] = {
        {"NTKIT.INI", (dir / "ntkit.ini").string()},
        {"ntkit.ini", (dir / "ntkit.ini").string()},
        {"hosts", (dir / "hosts").string()},  // exact names win
        {"HOSTS", (dir / "HOSTS").string()},
        {"services", (dir / "Services").string()},
        {"DBCSCONV/932TOEUC.CNV", (dir / "DbcsConv/932toeuc.cnv").string()},
        {"socks.cfg", (dir / "socks.cfg").string()},      // missing: the plain path
    };
    for (const Row& r : rows) EXPECT_EQ(ntk::etc_path(r.name), r.expect) << r.name;
    EXPECT_EQ(ntk::etc_dir(), dir.string());
}

// With ETC unset, a few names map to the system's own files, two of them under another spelling
// (protocol to protocols, resolv to resolv.conf). The other names here go to the suite directory
// with their case kept.
TEST_F(EtcFixture, DefaultsWithoutEtc) {
    unsetenv("ETC");
    setenv("HOME", "/home/someone", 1);
    // The suite's own files live in the installed tree's etc/ntkit (a test
    // program is not installed, so this is the configured directory).
    const std::string suite = ntk::installed_suite_dir();
    ASSERT_EQ(suite.front(), '/');
    ASSERT_EQ(suite.substr(suite.rfind('/')), "/ntkit");
    struct Row { const char* name; std::string expect; } rows[] = {
        {"hosts", "/etc/hosts"},         {"networks", "/etc/networks"},
        {"protocol", "/etc/protocols"},  {"services", "/etc/services"},
        {"resolv", "/etc/resolv.conf"},  {"netrc", "/home/someone/.netrc"},
        {"socks.cfg", suite + "/socks.cfg"}, {"vt220.cfg", suite + "/vt220.cfg"},
        {"DBCSCONV.INI", suite + "/DBCSCONV.INI"}, {"DBCSCONV/EUCTO932.CNV", suite + "/DBCSCONV/EUCTO932.CNV"},
    };
    for (const Row& r : rows) EXPECT_EQ(ntk::etc_path(r.name), r.expect) << r.name;
    EXPECT_EQ(ntk::etc_dir(), suite);
    unsetenv("HOME");
    // Without HOME there is no place for netrc, and the answer is an empty string rather than a
    // relative path.
    EXPECT_EQ(ntk::etc_path("netrc"), "");
}

TEST_F(EtcFixture, ProfileSectionsKeysAndLineEnds) {
    // The lookup of BASE/TCPCODEP has to pass over the key before any section and the one in
    // [gss], accept blanks inside the brackets, ignore case, and take the first of two equal keys
    // with its blanks trimmed: "latin1", length 6.
    write("NTKIT.INI",
          "; comment\r\n"
          "TCPCODEP=outside\r\n"
          "[gss]\r\n"
          "TCPCODEP=wrong section\r\n"
          "[ Base ]\r\n"
          "  tcpcodep =  latin1  \r\n"
          "TCPCODEP=second\r\n"
          "EMPTY=\r\n"
          "NOEQUALS\r\n"
          "[other]\n"
          "KEY=v");
    char out[82];
    EXPECT_EQ(ntk::profile_read_etc("BASE", "TCPCODEP", out, sizeof out), 6);
    EXPECT_STREQ(out, "latin1");
    EXPECT_EQ(ntk::profile_read_etc("base", "empty", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ntk::profile_read_etc("OTHER", "KEY", out, sizeof out), 1);  // last line without LF
    EXPECT_STREQ(out, "v");
    // A line without an equals sign does not count as a key, so the result is -1, while EMPTY=
    // above is found with length 0.
    EXPECT_EQ(ntk::profile_read_etc("BASE", "NOEQUALS", out, sizeof out), -1);
    EXPECT_EQ(ntk::profile_read_etc("BASE", "MISSING", out, sizeof out), -1);
    EXPECT_EQ(ntk::profile_read_etc("NOSUCH", "TCPCODEP", out, sizeof out), -1);
    char small[4];
    // Four bytes hold three characters and the terminator. The result is the length stored, 3, not
    // the full length 6.
    EXPECT_EQ(ntk::profile_read_etc("BASE", "TCPCODEP", small, sizeof small), 3);
    EXPECT_STREQ(small, "lat");
}

TEST_F(EtcFixture, MissingProfileIsMinusOne) {
    // The old content shows that a failed read still empties the buffer.
    char out[8] = "junk";
    EXPECT_EQ(ntk::profile_read_etc("BASE", "TCPCODEP", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ntk::profile_read("", "BASE", "TCPCODEP", out, sizeof out), -1);
}

}  // namespace
