// DBCSCONV.INI: which conversion a program gets, and its parameters.
#include <cstring>

#include "ftp/dbcs/tests/dbcs_fixture.h"

namespace {

// A row pairs the text of one DBCSCONV.INI with the program kind to look up, the number
// OpenProfileCnv must return for it and the three parameter strings it must leave in the globals.
struct ProfileRow {
    const char* name;
    const char* ini;
    int kind;
    int want;
    const char* euc;
    const char* jis;
    const char* tw;
};

// Parameter lines count in whatever section they stand, a default line in the program's own
// section alone. In the third row euc=japan comes under [telnet], after default=euc was read, and
// the result is still 11 with "JP", so the number for euc depends on the finished parameters: 14
// for KR, 11 for JP, 12 or 13 for TW by taiwancode. The 0x1A row splits its literal because the e
// of "euc" would otherwise be read as one more hex digit.
const ProfileRow kProfiles[] = {
    {"default euc alone is Korean", "[ftp]\ndefault = euc\n", PROG_FTP, 14, "KR", "83", "6620"},
    {"global euc = JP", "euc = JP\n[ftp]\ndefault = euc\n", PROG_FTP, 11, "JP", "83", "6620"},
    {"global line after the section", "[ftp]\ndefault=euc\n[telnet]\neuc=japan\n", PROG_FTP, 11, "JP", "83", "6620"},
    {"Taiwan 6620", "euc=t\n[ftp]\ndefault=euc\n", PROG_FTP, 12, "TW", "83", "6620"},
    {"Taiwan BIG5", "euc = TW\ntaiwancode = big5\n[ftp]\ndefault = euc\n", PROG_FTP, 13, "TW", "83", "BIG5"},
    {"JIS 1978", "jisedition = 78\n[ftp]\ndefault = jis\n", PROG_FTP, 16, "KR", "78", "6620"},
    {"JIS 1983", "[ftp]\ndefault = jis\n", PROG_FTP, 15, "KR", "83", "6620"},
    {"ftpd section is not ftp's", "[ftpd]\ndefault = jis\n[ftp]\ndefault = ascii\n", PROG_FTP, 10, "KR", "83", "6620"},
    {"only an ftpd section", "[ FTPD ]\ndefault = jis\n", PROG_FTP, 10, "KR", "83", "6620"},
    {"blanks after [ and any case", "[  FTP]\n\t  DEFAULT\t= JIS\n", PROG_FTP, 15, "KR", "83", "6620"},
    {"first default decides", "[ftp]\ndefault = jis\ndefault = euc\n", PROG_FTP, 15, "KR", "83", "6620"},
    {"invalid default then valid", "[ftp]\ndefault = rq62code\ndefault = jis\n", PROG_FTP, 10, "KR", "83", "6620"},
    {"later section's default unused", "[ftp]\n[lpr]\ndefault = euc\n", PROG_FTP, 10, "KR", "83", "6620"},
    {"default before any section", "default = jis\n[ftp]\n", PROG_FTP, 10, "KR", "83", "6620"},
    {"ignored euc value", "euc = X\n[ftp]\ndefault = euc\n", PROG_FTP, 14, "KR", "83", "6620"},
    {"CRLF lines", "euc = J\r\n[ftp]\r\ndefault = jis\r\n", PROG_FTP, 15, "JP", "83", "6620"},
    {"text ends at 0x1A", "[ftp]\ndefault = euc\n\x1a" "euc = JP\n", PROG_FTP, 14, "KR", "83", "6620"},
    {"telnet rq62code", "[telnet]\ndefault = rq62code\n", PROG_TELNET, 17, "KR", "83", "6620"},
    {"telnet has no jis", "[telnet]\ndefault = jis\n", PROG_TELNET, 10, "KR", "83", "6620"},
    {"lpd jis", "[ftp]\ndefault=euc\n[lpd]\ndefault = jis\n", PROG_LPD, 15, "KR", "83", "6620"},
    {"empty file", "", PROG_FTP, 10, "KR", "83", "6620"},
};

// The rows run in one fixture, so a value left over from the row before would show: the row after
// the BIG5 one expects KR and 6620 again without naming either.
TEST_F(EtcDir, ProfileSelectsConversion) {
    for (const auto& row : kProfiles) {
        SCOPED_TRACE(row.name);
        ini(row.ini);
        EXPECT_EQ(OpenProfileCnv(row.kind), row.want);
        EXPECT_STREQ(euctype, row.euc);
        EXPECT_STREQ(jistype, row.jis);
        EXPECT_STREQ(twcode, row.tw);
    }
}

TEST_F(EtcDir, ParametersResetOnEveryRead) {
    ini("euc = JP\njisedition = 78\ntaiwancode = B\njiskanjiin = 1B2440\n");
    OpenProfileCnv(PROG_FTP);
    EXPECT_STREQ(euctype, "JP");
    // This text sets no parameter, so the checks below see what the second read itself restores.
    // The first text had made kanjiin ESC $ @, and it must be ESC $ B again.
    ini("[ftp]\n");
    OpenProfileCnv(PROG_FTP);
    EXPECT_STREQ(euctype, "KR");
    EXPECT_STREQ(jistype, "83");
    EXPECT_STREQ(twcode, "6620");
    EXPECT_STREQ(kanjiin, "\x1b$B");
}

// A line longer than the 256-byte buffer is cut; its tail is not read as
// a line of its own.
TEST_F(EtcDir, OverlongLineTailIsNotALine) {
    // The semicolon and 254 dashes make 255 characters, which with a NUL fill the buffer exactly.
    // "euc = JP" therefore begins just where a second read of the same line would start, and
    // taking it for a line would give 11 and "JP".
    ini("[ftp]\ndefault = euc\n;" + std::string(254, '-') + "euc = JP\n");
    EXPECT_EQ(OpenProfileCnv(PROG_FTP), 14);
    EXPECT_STREQ(euctype, "KR");
}

struct EscRow {
    const char* name;
    const char* line;
    char* target;
    const char* want;
};

TEST_F(EtcDir, EscapeSequences) {
    const EscRow rows[] = {
        {"6 digits", "jiskanjiin = 1B2440\n", kanjiin, "\x1b$@"},
        {"4 digits leave it", "jiskanjiin = 1B24\n", kanjiin, "\x1b$B"},
        {"lower case, 8 digits", "jiskanain=1b284a41\n", kanain, "\x1b(JA"},
        {"10 digits", "jisshiftout = 1B28424142\n", kanjiout, "\x1b(BAB"},
        {"12 digits leave it", "jisshiftout = 1B2842414243\n", kanjiout, "\x1b(B"},
        {"7 digits leave it", "jiskanjiin = 1B24401\n", kanjiin, "\x1b$B"},
        {"no value", "jiskanjiin\n", kanjiin, "\x1b$B"},
    };
    // Rows that expect ESC $ B or ESC ( B rely on the reset in OpenProfileCnv, since an earlier
    // row has already changed the same array. Digits are taken in pairs: 1B2440 is 0x1B, 0x24,
    // 0x40.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ini(row.line);
        OpenProfileCnv(PROG_FTP);
        EXPECT_STREQ(row.target, row.want);
    }
    char text[] = " =1b2440";
    // Six bytes hold the longest accepted sequence, ten digits or five bytes, and its NUL.
    char target[6] = "x";
    GetJISControl(target, text);
    EXPECT_STREQ(target, "\x1b$@");
    EXPECT_STREQ(text, " =1B2440");  // upper-cased in place
}

TEST_F(EtcDir, MissingFile) {
    EXPECT_EQ(OpenProfileCnv(PROG_FTP), 1);
    unsetenv("ETC");
    EXPECT_EQ(OpenProfileCnv(PROG_FTP), 1);  // no default location
    EXPECT_EQ(printed([] { EXPECT_EQ(StartCodeConversion(), TT_NONE); }), "DBCSCONV.INI file not found.\n");
}

TEST_F(EtcDir, StartLoadsTheTablesOfTheProfile) {
    ini("euc = JP\n[ftp]\ndefault = euc\n");
    tables("932TOEUC.CNV", "EUCTO932.CNV");
    EXPECT_EQ(printed([] { EXPECT_EQ(StartCodeConversion(), TT_EUC_JP); }), "");
    EXPECT_EQ(tableflag, 3);
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(tl[TL_CP932toSJIS].data, nullptr);
    EXPECT_EQ(tl[TL_CP932toSJIS].data[0], 0x8140);

    // BIG5 is not supported: no conversion.
    ini("euc = TW\ntaiwancode = BIG5\n[ftp]\ndefault = euc\n");
    EXPECT_EQ(StartCodeConversion(), TT_NONE);
    // Tables missing at start: silently no conversion.
    ini("[ftp]\ndefault = jis\n");
    // The two EUC files are still in DBCSCONV, so a tableflag of 0 also shows that they are not
    // loaded for JIS and that the 3 of the first start has not survived.
    EXPECT_EQ(printed([] { EXPECT_EQ(StartCodeConversion(), TT_NONE); }), "");
    EXPECT_EQ(tableflag, 0);
}

}  // namespace
