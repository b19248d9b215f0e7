/*
 * Tests reading of login data and macros from .netrc text, the permission check on the file
 * itself, and the form of a passive address that may be relayed. Most tests give text straight to
 * netrc_lookup, which fills a NetrcValues with optional user, password and account and adds macros
 * to the global tables. The NetrcFile fixture writes a real file and goes through ruserpass, which
 * finds it by the NETRC environment variable. Since macnum is global, tests that define macros
 * reset it around their work.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/macro.h"
#include "ftp/netrc.h"
#include "ftp/proxy.h"

namespace {
// Makes a value that was never set differ from one that is set but empty.
std::string opt(const std::optional<std::string>& v) { return v ? *v : "<none>"; }

struct Row {
    const char* name;
    const char* text;
    const char* host;
    const char* user;
    const char* pass;
    const char* acct;
};

// A word after login, password or account is taken as its value even if it is a keyword, so "login
// password password login" gives user "password" and password "login". A machine name is stricter:
// "machine login" is not taken as an entry for a host called "login".
TEST(Netrc, LookupTable) {
    Row rows[] = {
        {"plain entry", "machine alpha login joe password secret\n", "alpha", "joe", "secret", "<none>"},
        {"other spelling finds nothing", "machine alpha login joe\n", "ALPHA", "<none>", "<none>", "<none>"},
        {"commas separate", "machine alpha,login,joe,password,pw", "alpha", "joe", "pw", "<none>"},
        {"quoted word keeps blanks and commas", "machine alpha login joe password \"a b,c\"", "alpha", "joe", "a b,c", "<none>"},
        {"backslash escapes", "machine alpha login jo\\ e password \"q\\\"x\\\\\"", "alpha", "jo e", "q\"x\\", "<none>"},
        {"CR LF lines", "machine alpha\r\nlogin joe\r\npassword pw\r\naccount ac\r\n", "alpha", "joe", "pw", "ac"},
        {"lone CR stays", "machine alpha login joe password p\rw\n", "alpha", "joe", "p\rw", "<none>"},
        {"default never used", "default login anon password x\nmachine beta login b\n", "alpha", "<none>", "<none>", "<none>"},
        {"entry ends at next machine", "machine alpha login joe machine beta password pw", "alpha", "joe", "<none>", "<none>"},
        {"second entry adds the missing values",
         "machine alpha login joe login sam\nmachine alpha password pw account ac\n", "alpha", "joe", "pw", "ac"},
        {"first values win", "machine alpha password one password two", "alpha", "<none>", "one", "<none>"},
        {"keyword as a value", "machine alpha login password password login", "alpha", "password", "login", "<none>"},
        {"empty word ends the lookup", "machine alpha \"\" login joe", "alpha", "<none>", "<none>", "<none>"},
        {"machine name that is a keyword", "machine login login joe", "login", "<none>", "<none>", "<none>"},
    };
    for (const Row& r : rows) {
        macnum = 0;
        // A fresh object for each row, because values already set win over later ones. In the row
        // with two alpha entries "joe" stays although "sam" follows, and only the password and
        // account come from the second entry.
        NetrcValues v;
        testing::internal::CaptureStderr();
        // Finding no entry is not an error: the result is 0 and the values stay unset.
        EXPECT_EQ(netrc_lookup(r.text, r.host, false, v), 0) << r.name;
        // Takes the captured text and drops it. Some rows can produce keyword messages, which
        // other tests check.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opt(v.user), r.user) << r.name;
        EXPECT_EQ(opt(v.pass), r.pass) << r.name;
        EXPECT_EQ(opt(v.acct), r.acct) << r.name;
    }
}

TEST(Netrc, OverlongWordsAreRefusedNotSplit) {
    // 99 characters is the longest word accepted, so these two lie on either side of the limit.
    std::string w99(99, 'p'), w100(100, 'p');
    NetrcValues v;
    EXPECT_EQ(netrc_lookup("machine a login u password " + w99, "a", false, v), 0);
    EXPECT_EQ(opt(v.pass), w99);
    // 100 characters: nothing of it is taken, and its tail is not read as
    // the next word ("login x" hidden at its end stays part of it).
    NetrcValues v2;
    testing::internal::CaptureStderr();
    // The backslash protects the blank, so the 100 p's, the blank and "login" form a single word
    // of 106 characters. Were the word cut at the limit and reading resumed inside it, "login x"
    // would set a user.
    EXPECT_EQ(netrc_lookup("machine a password " + w100 + "\\ login x", "a", false, v2), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(v2.pass.has_value());
    EXPECT_FALSE(v2.user.has_value());
    EXPECT_NE(err.find("longer than 99"), std::string::npos);
}

TEST(Netrc, UnknownKeywordReported) {
    NetrcValues v;
    testing::internal::CaptureStderr();
    EXPECT_EQ(netrc_lookup("machine a port 21 login u", "a", false, v), 0);
    // The word after an unknown keyword is not skipped as its value but read as a keyword in turn,
    // so "port 21" gives two messages. The lookup then goes on and still finds the login.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown .netrc keyword port\nUnknown .netrc keyword 21\n");
    EXPECT_EQ(opt(v.user), "u");
}

// Failures in macro definitions return -1 and print to standard output, unlike the keyword
// messages, which go to standard error. A definition that fails is not counted, but those
// completed before it remain, as the duplicate row shows with 1.
TEST(Netrc, MacdefErrors) {
    struct {
        const char* name;
        const char* text;
        int result;
        const char* out;
        int defined;
    } rows[] = {
        {"missing name", "machine a macdef \nx\n\n", -1, "Missing macdef name argument.\n", 0},
        {"missing name at end", "machine a macdef", -1, "Missing macdef name argument.\n", 0},
        {"name at end of file", "machine a macdef init", -1, "Macro definition missing null line terminator.\n", 0},
        {"no empty line", "machine a macdef init\npwd\n", -1, "Macro definition missing null line terminator.\n", 0},
        {"duplicate first 8", "machine a macdef abcdefgh1\nx\n\nmacdef abcdefgh2\ny\n\n", -1,
         "Macro abcdefgh2 has been defined.  Choose another name \n", 1},
        {"well formed", "machine a macdef init\npwd\n\nlogin u", 0, "", 1},
        {"CR LF body", "machine a macdef init\r\npwd\r\n\r\nlogin u", 0, "", 1},
        {"other machine's macro ignored", "machine b macdef init\npwd\n\nmachine a login u", 0, "", 0},
    };
    for (const auto& r : rows) {
        macnum = 0;
        NetrcValues v;
        testing::internal::CaptureStdout();
        EXPECT_EQ(netrc_lookup(r.text, "a", false, v), r.result) << r.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out) << r.name;
        EXPECT_EQ(macnum, r.defined) << r.name;
    }
    // Names: 9 characters kept, the rest of the line dropped; the body has no CR.
    macnum = 0;
    NetrcValues v;
    // Names are stored with 9 characters but compared on the first 8, so "abcdefgh1" and
    // "abcdefgh2" clash in the table above although both would be stored in full.
    EXPECT_EQ(netrc_lookup("machine a macdef twelvechars! rest\r\nget x\r\n\r\n", "a", false, v), 0);
    ASSERT_EQ(macnum, 1);
    EXPECT_STREQ(macros[0].mac_name, "twelvecha");
    // Each body line ends with a NUL in macbuf, so this reads just the first line, and a CR left
    // in it would make the comparison fail.
    EXPECT_STREQ(macbuf + macros[0].mac_start, "get x");
    // On the proxy side the lookup stops at macdef, keeping earlier values.
    macnum = 0;
    NetrcValues pv;
    // The fourth argument selects the proxy side. There macdef ends the lookup with result 0, so
    // "password p" behind the macro is never reached.
    EXPECT_EQ(netrc_lookup("machine a login u macdef init\npwd\n\npassword p", "a", true, pv), 0);
    EXPECT_EQ(macnum, 0);
    EXPECT_EQ(opt(pv.user), "u");
    EXPECT_FALSE(pv.pass.has_value());
    macnum = 0;
}

class NetrcFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ftpnetrcXXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/netrc";
        // Points ruserpass at the temporary file, so the result does not depend on a .netrc of
        // whoever runs the tests.
        setenv("NETRC", path_.c_str(), 1);
        macnum = 0;
    }
    void TearDown() override {
        unsetenv("NETRC");
        std::filesystem::remove_all(dir_);
        macnum = 0;
    }
    void write(const std::string& text, mode_t mode) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the mode changes. Opening it also empties the file, which lets one test write
        // several versions.
        std::ofstream(path_) << text;
        // The mode is set explicitly because that of a newly created file depends on the umask.
        chmod(path_.c_str(), mode);
    }
    std::string dir_, path_;
};

TEST_F(NetrcFile, MissingFileIsSilent) {
    NetrcValues v;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ruserpass("a", v), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(v.user.has_value());
}

// Its init macro can run "!": a file others may write is not used at all.
TEST_F(NetrcFile, WritableByOthersIsRefused) {
    // Write permission for the group alone, for others alone, and for both. The owner can write in
    // each case, so the loop can replace the file on the next pass.
    for (mode_t mode : {0620, 0602, 0666}) {
        write("machine a login u password p macdef init\n!id\n\n", mode);
        NetrcValues v;
        testing::internal::CaptureStderr();
        // A refused file gives 0, just like a missing one; the difference is the message naming
        // the path.
        EXPECT_EQ(ruserpass("a", v), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path_), std::string::npos) << err;
        EXPECT_NE(err.find("not used"), std::string::npos) << err;
        EXPECT_FALSE(v.user.has_value());
        EXPECT_EQ(macnum, 0);
    }
    // The same path with owner-only access is read normally, so the refusals above come from the
    // mode and not from the file's place or owner.
    write("machine a login u password p\n", 0600);
    NetrcValues v;
    EXPECT_EQ(ruserpass("a", v), 0);
    EXPECT_EQ(opt(v.pass), "p");
}

// Six numbers from 0 to 255 are needed, each with one to three digits: "0015" is refused for its
// length although its value would fit. A full stop after the sixth number is accepted, a comma is
// not, since it announces a seventh.
TEST(ProxyPasv, OnlySixNumbersAreRelayed) {
    struct {
        const char* text;
        bool ok;
    } rows[] = {
        {"127,0,0,1,4,15", true}, {"10,0,0,1,255,255", true}, {"0,0,0,0,0,0", true},
        {"127,0,0,1,4", false},   {"127,0,0,1,4,15,1", false}, {"127,0,0,256,4,15", false},
        {"127,0,0,1,4,15.", true},  {"127,0,0,1,4,15,", false}, {"", false},
        {"127,,0,1,4,15", false}, {"1270,0,0,1,4,15", false}, {"a,b,c,d,e,f", false},
        {"127,0,0,1,4,0015", false}, {"-1,0,0,1,4,15", false},
    };
    for (const auto& r : rows) EXPECT_EQ(pasv_valid(r.text), r.ok) << r.text;
}
}  // namespace
