/*
 * Checks the translation tables from the profile setting that names their module to the bytes they
 * change. The fixture points the environment at the test modules and at an empty temporary
 * directory, then undoes both. Loading fills the global tables and sets the global xlate flag,
 * which the later checks on data, replies and file transfers depend on, so those tests load a
 * module first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/reply.h"
#include "ftp/xlate.h"

namespace {
class Xlate : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("NTKIT_MODULES", FTP_TEST_MODULE_DIR, 1);
        char tmpl[] = "/tmp/ftpxlateXXXXXX";
        etc_ = mkdtemp(tmpl);
        setenv("ETC", etc_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NTKIT_MODULES");
        unsetenv("ETC");
        std::filesystem::remove_all(etc_);
        xlate = 0;
    }
    std::string load(const char* name) {
        // The messages printed while loading are the result, so an empty string means that nothing
        // was reported.
        testing::internal::CaptureStdout();
        load_xtbls(name);
        return testing::internal::GetCapturedStdout();
    }
    std::string etc_;
};

TEST_F(Xlate, ProfileLookup) {
    char buf[XTBL_NAME_SIZE];
    xtbl_name(buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "no profile";
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the lookup reads it.
    std::ofstream(etc_ + "/ntkit.ini") << "[other]\nTCPCODEP=x\n";
    xtbl_name(buf, sizeof buf);
    EXPECT_STREQ(buf, "") << "profile without the setting";
    std::ofstream(etc_ + "/ntkit.ini") << "[BASE]\r\nTCPCODEP=ftpxlate\r\n";
    xtbl_name(buf, sizeof buf);
    EXPECT_STREQ(buf, "ftpxlate");
}

TEST_F(Xlate, ModuleNames) {
    struct {
        const char* name;
        const char* out;
        int xlate;
    } rows[] = {
        {"", "", 0},
        {"none", "", 0},
        {"NONE", "", 0},
        {"None", "Cannot locate None.dll.\n", 0},  // only the two exact spellings mean off
        {"nosuchmodule", "Cannot locate nosuchmodule.dll.\n", 0},
        {"ftpxlate_no301", "SysLoadResource for IN_XLATE_TBL returned 2\n", 0},
        {"ftpxlate_short302", "SysLoadResource for OUT_XLATE_TBL returned 22\n", 0},
        {"ftpxlate", "", 1},
    };
    for (const auto& r : rows) {
        // 5 is neither expected result, so a load that leaves the flag untouched fails the row.
        xlate = 5;
        EXPECT_EQ(load(r.name), r.out) << r.name;
        EXPECT_EQ(xlate, r.xlate) << r.name;
    }
}

TEST_F(Xlate, PairsExchangedAndOnlyTheUpperHalfChanges) {
    ASSERT_EQ(load("ftpxlate"), "");
    ASSERT_EQ(xlate, 1);
    // 301 begins 0x41 0x42: received 128 is 0x42, 129 is 0x41.
    EXPECT_EQ(InXlateTbl[0], 0x42);
    EXPECT_EQ(InXlateTbl[1], 0x41);
    EXPECT_EQ(OutXlateTbl[0], 0x62);
    uint8_t data[] = {0x00, 0x41, 0x7f, 0x80, 0x81, 0xC1, 0xFF};
    xlate_bytes(data, sizeof data, InXlateTbl);
    // Bytes below 0x80 stay; the others index the table by their value less 0x80, so 0xC1 takes
    // entry 0x41. That entry is odd and holds byte 64 of resource 301, 0x4D, because of the
    // exchange.
    const uint8_t want[] = {0x00, 0x41, 0x7f, 0x42, 0x41, InXlateTbl[0x41], InXlateTbl[0x7f]};
    EXPECT_EQ(0, std::memcmp(data, want, sizeof want));
    // A reply byte 0xC1 is shown as entry 65 and parsed as that byte.
    ReplyParser p;
    ReplyView v;
    v.verbose = 1;
    v.rtable = InXlateTbl;
    std::string shown;
    for (uint8_t c : std::string("200 caf\xC1\r\n")) {
        // A fresh output for each byte keeps text already shown from being appended again.
        ReplyOutput out;
        reply_feed(p, v, c, out);
        shown.append(out.show, out.nshow);
    }
    EXPECT_EQ(shown, std::string("200 caf") + static_cast<char>(InXlateTbl[65]) + "\n");
}

TEST_F(Xlate, FileDataOnlyForTextWithoutDoubleByteConversion) {
    ASSERT_EQ(load("ftpxlate"), "");
    struct {
        int type, texttype;
        bool translated;
    } rows[] = {
        {1, 10, true}, {1, 11, false}, {1, 12, false}, {1, 15, false}, {1, 16, false}, {3, 10, false}, {4, 10, false},
    };
    for (const auto& r : rows) {
        type = r.type;
        texttype = r.texttype;
        EXPECT_EQ(xlate_data_table(InXlateTbl) != nullptr, r.translated) << r.type << " " << r.texttype;
    }
    // This is the one combination translated above, so the null result can only come from clearing
    // xlate.
    type = 1;
    texttype = 10;
    xlate = 0;
    EXPECT_EQ(xlate_data_table(InXlateTbl), nullptr);
}
}  // namespace
