// .CNV loading and the euc/jis commands with their messages.
#include <cstring>

#include "ftp/dbcs/tests/dbcs_fixture.h"

namespace {

// Checks the table loader and the euc and jis commands against files written into a temporary
// table directory, comparing result codes, printed text and the global state left behind. The
// tests share texttype, tableflag, the table slots and the parameter arrays with the code under
// test, so the table-driven ones release tables or rewrite files before each row. Commands go
// through run, which builds a null-terminated argv; its first word is the command name, and the
// conversion type is the second.
int run(std::vector<const char*> words) {
    std::vector<char*> argv;
    for (const char* w : words) argv.push_back(const_cast<char*>(w));
    argv.push_back(nullptr);
    return SetupCodeConversion(static_cast<int>(words.size()), argv.data());
}

// want holds the numeric CNV_ code, 0 to 5, that LoadTable should return for the file contents.
struct LoadRow {
    const char* name;
    std::string file;
    int want;
};

// Needs a texttype other than TT_EUC_KR, for which LoadTable returns success without opening the
// file.
TEST_F(EtcDir, LoadTableResults) {
    const std::vector<uint16_t> pairs = {0x8140, 0xA1A1, 0x8141, 0xA1A2};
    // A header takes 24 bytes: kind 2, name 20, count 2. The five-byte tail in the third row is
    // therefore a short read, which ends the file normally, while a complete header with a bad
    // kind, name or length is an error.
    const LoadRow rows[] = {
        {"two blocks", cnv_block(1, "CP932toSJIS", pairs) + cnv_block(2, "ZYMSEL_932toEUC", {1, 2, 3}), 0},
        {"empty file", "", 0},
        {"partial header ends the file", cnv_block(1, "CP932toSJIS", pairs) + std::string("\x01\x00" "CP9", 5), 0},
        {"kind 3", cnv_block(3, "CP932toSJIS", pairs), 3},
        {"kind 0 after a good block", cnv_block(1, "CP932toSJIS", pairs) + cnv_block(0, "SJIStoCP932", {}), 3},
        {"unknown name", cnv_block(1, "CP932toSJIX", pairs), 4},
        {"name not zero padded", cnv_block(1, std::string("CP932toSJIS\0\0\0\0\0\0\0\0x", 20), pairs), 4},
        {"short data", cnv_block(1, "CP932toSJIS", pairs, 5), 4},
        {"zero words", cnv_block(2, "EtoRQSBD", {}), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row loaded, so that the slot and tableflag checks below see
        // this row alone.
        CloseOldTable(texttype);
        write("DBCSCONV/T.CNV", row.file);
        EXPECT_EQ(LoadTable("T.CNV", 2), row.want);
        if (row.want == 0) {
            // Only the bit passed to LoadTable is set, and it is set even for the empty file,
            // which fills no slot.
            EXPECT_EQ(tableflag, 2);
        } else {
            EXPECT_EQ(tableflag, 0);
            // Nothing half-loaded stays behind.
            for (const auto& slot : tl) EXPECT_EQ(slot.data, nullptr) << slot.name;
        }
    }
    EXPECT_EQ(LoadTable("NOSUCH.CNV", 1), 2);
}

TEST_F(EtcDir, BlocksGoToTheirSlotsWhateverTheFile) {
    // ENDOFTABLE is an ordinary slot name and does not stop the loader, so the block after it is
    // still read and replaces the first one.
    write("DBCSCONV/t.cnv", cnv_block(1, "ZYMSEL0212_EUCto932", {0x1234, 0x5678}) +
                                cnv_block(1, "ENDOFTABLE", {7}) +
                                cnv_block(1, "ZYMSEL0212_EUCto932", {0xBEEF}));  // replaces
    EXPECT_EQ(LoadTable("T.CNV", 1), 0);  // file name matched ignoring case
    ASSERT_NE(tl[TL_ZYMSEL0212_EUCto932].data, nullptr);
    // One word, not two: the later block replaces the whole table, including its count.
    EXPECT_EQ(tl[TL_ZYMSEL0212_EUCto932].count, 1u);
    EXPECT_EQ(tl[TL_ZYMSEL0212_EUCto932].data[0], 0xBEEF);
    EXPECT_EQ(tl[TL_ENDOFTABLE].count, 1u);
    CloseOldTable(texttype);
    for (const auto& slot : tl) EXPECT_EQ(slot.data, nullptr);
    EXPECT_EQ(tableflag, 0);
}

// words includes argv[0], so {"euc", "euc", "jp"} is the command euc with type euc and region jp,
// and {"euc"} alone gives no type and turns conversion off.
struct CmdRow {
    const char* name;
    std::vector<const char*> words;
    int before;      // texttype before the command (its tables present)
    int want_type;
    int want_result;
    const char* out;
};

TEST_F(EtcDir, EucAndJisCommands) {
    tables("932TOEUC.CNV", "EUCTO932.CNV");
    tables("932TOJIS.CNV", "JISTO932.CNV");
    // No Taiwanese files are written, which makes "euc tw" fail with 2. "jis" without an edition
    // takes 83 from the reset parameters, hence texttype 15.
    const CmdRow rows[] = {
        {"euc jp", {"euc", "euc", "jp"}, 10, 11, 0, "Code conversion on (euc JP)\n"},
        {"euc JP again", {"euc", "euc", "JP"}, 11, 11, 0, "conversion type is already euc JP.\n"},
        {"euc alone while on", {"euc", "euc"}, 11, 11, 0, "conversion type is already euc JP.\n"},
        {"euc kr needs no tables", {"euc", "euc", "kr"}, 10, 14, 0, "Code conversion on (euc KR)\n"},
        {"euc tw without tables", {"euc", "euc", "tw"}, 10, 10, 2, "conversion table not found\n"},
        {"euc xx", {"euc", "euc", "xx"}, 15, 15, 0, "Invalid parameter - xx (jp, kr or tw)\n"},
        {"jis 78", {"jis", "jis", "78"}, 10, 16, 0, "Code conversion on (jis 78)\n"},
        {"jis from euc", {"jis", "jis"}, 11, 15, 0, "Code conversion on (jis 83)\n"},
        {"jis 83 while 83", {"jis", "jis", "83"}, 15, 15, 0, "conversion type is already jis 83.\n"},
        {"jis 99", {"jis", "jis", "99"}, 11, 11, 0, "Invalid parameter - 99\n"},
        {"ascii turns it off", {"ascii", "ascii"}, 11, 10, 0, ""},
        {"no words", {"euc"}, 15, 10, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CloseOldTable(texttype);
        ResetCnvParameters();
        // The reset leaves euctype at KR. Without JP here, "euc JP" on texttype 11 would count as
        // a change of region and not as already on.
        if (row.before == TT_EUC_JP) std::strcpy(euctype, "JP");
        ASSERT_EQ(SetupConversionTable(row.before), 0);
        int r = -1;
        EXPECT_EQ(printed([&] { r = run(row.words); }), row.out);
        EXPECT_EQ(r, row.want_result);
        EXPECT_EQ(texttype, row.want_type);
        bool has_tables = row.want_type == 11 || row.want_type == 15 || row.want_type == 16;
        // Both files loaded give 1 | 2 = 3; Korean EUC is a conversion without tables, so its flag
        // stays 0.
        EXPECT_EQ(tableflag, has_tables ? 3 : 0);
    }
}

// The first file loads and sets bit 1, then the second fails, so the rows show that a partial
// success is undone as well.
TEST_F(EtcDir, CommandFailuresTurnConversionOff) {
    struct Row {
        const char* name;
        std::string second;
        const char* out;
        int code;
    };
    const Row rows[] = {
        {"kind 3", cnv_block(3, "SJIStoCP932", {1, 2}), "invalid data in conversion table\n", 3},
        {"unknown table", cnv_block(1, "SJIStoCP933", {1, 2}), "unable to load conversion table\n", 4},
        {"short table", cnv_block(1, "SJIStoCP932", {1}, 2), "unable to load conversion table\n", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tables("932TOEUC.CNV", "EUCTO932.CNV");
        // Overwrites the good second file just written by tables.
        write("DBCSCONV/EUCTO932.CNV", row.second);
        int r = -1;
        EXPECT_EQ(printed([&] { r = run({"euc", "euc", "jp"}); }), row.out);
        EXPECT_EQ(r, row.code);
        EXPECT_EQ(texttype, TT_NONE);
        EXPECT_EQ(tableflag, 0);
        EXPECT_EQ(tl[TL_CP932toSJIS].data, nullptr);  // the first file's table too
    }
}

uint16_t* no_memory(size_t) { return nullptr; }

TEST_F(EtcDir, OutOfMemoryTurnsConversionOff) {
    tables("932TOEUC.CNV", "EUCTO932.CNV");
    auto old = cnv_alloc;
    // The allocator is a process-wide hook, so it has to be put back before the test ends or later
    // loads would fail too.
    cnv_alloc = no_memory;
    int r = -1;
    EXPECT_EQ(printed([&] { r = run({"euc", "euc", "jp"}); }), "unable to allocate enough memory\n");
    cnv_alloc = old;
    EXPECT_EQ(r, 5);
    EXPECT_EQ(texttype, TT_NONE);
    EXPECT_EQ(tableflag, 0);
}

// Korean EUC needs no table files, so the command would succeed and print a message if htable were
// not 0.
TEST_F(EtcDir, SuppressedWhileHtableIsZero) {
    htable = 0;
    EXPECT_EQ(printed([] { EXPECT_EQ(run({"euc", "euc", "kr"}), 0); }), "");
    EXPECT_EQ(texttype, TT_NONE);
}

// "default = jis" first gives 15, and jisedition 78 turns it into 16. The bare jis command then
// reports the edition held in jistype.
TEST_F(EtcDir, JisAlreadyReportsEditionFromProfile) {
    ini("jisedition = 78\n[ftp]\ndefault = jis\n");
    tables("932TOJIS.CNV", "JISTO932.CNV");
    EXPECT_EQ(StartCodeConversion(), TT_JIS78);
    EXPECT_EQ(printed([] { run({"jis", "jis"}); }), "conversion type is already jis 78.\n");
}

}  // namespace
