// The converters on small inputs: the documented cases, the mends for
// tables and trail bytes, carries across buffers, output growth.
#include <cstdlib>

#include "ftp/dbcs/tests/conv_fixture.h"

namespace {

// One row of a table-driven test: a converter, its input and everything expected of it. Rows hold
// no state, so a new behaviour is covered by adding a row, as long as it needs neither a loaded
// table nor changed parameters.
struct Case {
    const char* name;
    Converter conv;
    // Built from a C string literal, so a 00 byte would end it early. Literals are split where a
    // hex digit follows an escape, as in "\x9F" "A", because a \x escape takes in every hex digit
    // after it.
    Bytes in;
    Bytes out;   // everything written (up to the stop for rc 6)
    // 0 when all input was converted, 6 when the converter stopped at a byte sequence it can't
    // accept.
    int rc;
};

void check(const Case& c) {
    ConvResult r = convert(c.conv, c.in);
    EXPECT_EQ(r.rc, c.rc) << c.name;
    EXPECT_EQ(hex(r.out), hex(c.out)) << c.name;
}

// With no table loaded, every code goes by arithmetic.
const Case kCases[] = {
    {"euc kanji", eucjp_to_sjis, "\xB0\xA1", "\x88\x9F", 0},
    {"sjis kanji", sjis_to_eucjp, "\x88\x9F", "\xB0\xA1", 0},
    {"euc rows A1 and DF", eucjp_to_sjis, "\xA1\xA1\xDF\xA1", "\x81\x40\xE0\x40", 0},
    {"sjis rows 81 and E0", sjis_to_eucjp, "\x81\x40\xE0\x40", "\xA1\xA1\xDF\xA1", 0},
    {"euc SS2 special E0", eucjp_to_sjis, "\x8E\xE0", "\x80", 0},
    {"euc SS2 specials", eucjp_to_sjis, "\x8E\xE1\x8E\xE2\x8E\xE3\x8E\xE4", "\xA0\xFD\xFE\xFF", 0},
    {"euc SS2 beyond E4", eucjp_to_sjis, "\x8E\xE5\x8E\xFE", "\x1A\x1A", 0},
    {"euc SS2 katakana", eucjp_to_sjis, "\x8E\xB1\x8E\xDF", "\xB1\xDF", 0},
    {"euc SS2 then 41", eucjp_to_sjis, "x\x8E\x41", "x", 6},
    {"euc row 84 beyond A6", eucjp_to_sjis, "\xF4\xA6\xF4\xA7", "\xEA\xA4\xFC\xFC", 0},
    {"euc user-defined row", eucjp_to_sjis, "\xF5\xA1\xFE\xFE", "\xF0\x40\xF4\xFC", 0},
    {"euc SS3 user-defined", eucjp_to_sjis, "\x8F\xF5\xA1\x8F\xFE\xFE", "\xF5\x40\xF9\xFC", 0},
    {"euc SS3 without table", eucjp_to_sjis, "\x8F\xA2\xB7\x8F\xF3\xF3", "\xFC\xFC\xFC\xFC", 0},
    {"euc SS3 bad second", eucjp_to_sjis, "\x8F\x41\xA1", "", 6},
    {"euc SS3 bad third", eucjp_to_sjis, "\x8F\xA2\x0A", "", 6},
    {"euc bad trail keeps LF", eucjp_to_sjis, "a\xB0\x0A", "a", 6},
    {"euc invalid leads", eucjp_to_sjis, "\xA0", "", 6},
    {"euc invalid FF", eucjp_to_sjis, "\xFF", "", 6},
    {"sjis special singles", sjis_to_eucjp, "\x80\xA0\xFD\xFE\xFF", "\x8E\xE0\x8E\xE1\x8E\xE2\x8E\xE3\x8E\xE4", 0},
    {"sjis katakana", sjis_to_eucjp, "\xA1\xDF", "\x8E\xA1\x8E\xDF", 0},
    {"sjis user-defined F0", sjis_to_eucjp, "\xF0\x40\xF4\xFC", "\xF5\xA1\xFE\xFE", 0},
    {"sjis user-defined F5", sjis_to_eucjp, "\xF5\x40\xF9\xFC", "\x8F\xF5\xA1\x8F\xFE\xFE", 0},
    {"sjis IBM extension without table", sjis_to_eucjp, "a\xFA\x40", "a", 6},
    {"sjis trail 0A", sjis_to_eucjp, "\x81\x0A", "", 6},
    {"sjis trail 7F", sjis_to_eucjp, "\x81\x7F", "", 6},
    {"sjis trail FD", sjis_to_eucjp, "\x81\xFD", "", 6},

    {"jis kanji and back", jis_to_sjis, "\x1B$B0!\x1B(BA", "\x88\x9F" "A", 0},
    {"jis ESC $ @", jis_to_sjis, "\x1B$@0!\x1B(BA", "\x88\x9F" "A", 0},
    {"jis ESC ( J", jis_to_sjis, "\x1B$B0!\x1B(JA", "\x88\x9F" "A", 0},
    {"jis kana", jis_to_sjis, "\x1B(I1_\x1B(B1", "\xB1\xDF" "1", 0},
    {"jis kana 60", jis_to_sjis, "\x1B(I\x60", "", 6},
    {"jis controls in kanji", jis_to_sjis, "\x1B$B0!\r\n0! 0!", "\x88\x9F\r\n\x88\x9F \x88\x9F", 0},
    {"jis 8-bit bytes pass", jis_to_sjis, "\x1B$B\xA5\x80\xFF" "0!", "\xA5\x80\xFF\x88\x9F", 0},
    {"jis unknown ESC is data", jis_to_sjis, "\x1B$(DA\x1B" "a", "\x1B$(DA\x1B" "a", 0},
    {"jis bad second byte", jis_to_sjis, "\x1B$B0\n", "", 6},
    {"jis row 79 without table", jis_to_sjis, "\x1B$By!", "", 6},
    {"jis last rows by arithmetic", jis_to_sjis, "\x1B$Bx~", "\xEC\xFC", 0},

    {"sjis to jis", sjis_to_jis, "A\x88\x9F" "B", "A\x1B$B0!\x1B(BB", 0},
    // RFC 1468: a line ends in ASCII, whatever the line's last character.
    {"sjis to jis LF in kanji", sjis_to_jis, "\x88\x9F\n\x88\x9F", "\x1B$B0!\x1B(B\n\x1B$B0!", 0},
    {"sjis to jis CR LF in kanji", sjis_to_jis, "\x88\x9F\r\n", "\x1B$B0!\x1B(B\r\n", 0},
    {"sjis to jis lone CR in kanji", sjis_to_jis, "\x88\x9F\r", "\x1B$B0!\x1B(B\r", 0},
    {"sjis to jis LF in kana", sjis_to_jis, "\xB1\n\xB1", "\x1B(I1\x1B(B\n\x1B(I1", 0},
    {"sjis to jis LF in ASCII", sjis_to_jis, "a\n\n", "a\n\n", 0},
    {"sjis to jis empty lines after kanji", sjis_to_jis, "\x88\x9F\n\n", "\x1B$B0!\x1B(B\n\n", 0},
    {"sjis to jis TAB stays in kanji", sjis_to_jis, "\x88\x9F\t\x88\x9F", "\x1B$B0!\t0!", 0},
    {"sjis to jis kana", sjis_to_jis, "\xB1\xDF" "A", "\x1B(I1_\x1B(BA", 0},
    {"sjis to jis kana to kanji", sjis_to_jis, "\xB1\x88\x9F\xB1", "\x1B(I1\x1B$B0!\x1B(I1", 0},
    {"sjis to jis 80 A0 FD-FF pass", sjis_to_jis, "\x88\x9F\x80\xA0\xFD\xFE\xFF\x88\x9F",
     "\x1B$B0!\x80\xA0\xFD\xFE\xFF" "0!", 0},
    {"sjis to jis space leaves kanji", sjis_to_jis, "\x88\x9F \x88\x9F", "\x1B$B0!\x1B(B \x1B$B0!", 0},
    {"sjis to jis DEL stays", sjis_to_jis, "\x88\x9F\x7F", "\x1B$B0!\x7F", 0},
    {"sjis to jis E0 row", sjis_to_jis, "\xE0\x40\xEF\xFC", "\x1B$B_!~~", 0},
    {"sjis to jis user-defined", sjis_to_jis, "a\xF0\x40", "a", 6},
    {"sjis to jis IBM extension without table", sjis_to_jis, "\xFA\x40", "", 6},
    {"sjis to jis bad trail", sjis_to_jis, "\x88\x0A", "", 6},
};

// Relies on SetUp having emptied the tables: the "without table" rows would give other results if
// a table from an earlier test were still in its slot.
TEST_F(Conv, DocumentedCases) {
    for (const Case& c : kCases) check(c);
}

// The escape strings are global buffers that the converters read at run time. Overwriting them
// here lasts only for this test, since SetUp resets the parameters before the next one.
TEST_F(Conv, JisEscapesComeFromTheConfiguration) {
    std::strcpy(kanjiin, "\x1B$@");
    std::strcpy(kanjiout, "\x1B(J");
    std::strcpy(kanain, "\x1B)I\x0E");  // four bytes
    // 88 9F opens kanji with ESC $ @, "a" closes it with ESC ( J, and B1 opens kana with all four
    // configured bytes before being written as 31, which is B1 less 80.
    check({"configured out", sjis_to_jis, "\x88\x9F" "a\xB1", "\x1B$@0!\x1B(Ja\x1B)I\x0E" "1", 0});
    check({"configured in", jis_to_sjis, "\x1B)I\x0E" "1\x1B$B0!", "\xB1\x88\x9F", 0});
    // ESC $ B is no longer kanji-in but still one of the designations.
    check({"designation", jis_to_sjis, "\x1B$B0!", "\x88\x9F", 0});
}

// The same configurations on text long enough for the reader's 16-byte
// windows, which take 3-byte sequences that start with ESC only: a
// longer sequence, or one without ESC (never read), must not change
// what the text says.
TEST_F(Conv, ConfiguredEscapesInLongText) {
    // One set of escapes with a sample that is repeated to make long text.
    struct Config {
        const char* name;
        const char *in, *out, *kana;  // kanjiin, kanjiout, kanain
        // A unit gets appended to itself, so it must open with an escape or close in ASCII;
        // otherwise the mode left by one copy would change how the next one reads.
        Bytes jis, sjis;              // one unit of text, converted
    } const configs[] = {
        {"three bytes each", "\x1B$@", "\x1B(J", "\x1B(I", "\x1B$@0!1!\x1B(Jab\x1B(I12",
         "\x88\x9F\x89\x40" "ab\xB1\xB2"},
        {"a four-byte kana-in", "\x1B$@", "\x1B(J", "\x1B)I\x0E", "\x1B)I\x0E" "12\x1B$B0!\x1B(Ja",
         "\xB1\xB2\x88\x9F" "a"},
        // ESC @ B reads as ESC (data) and @B, not as kanji-in.
        {"kanji-in without ESC", "&@B", "\x1B(B", "\x1B(I", "a\x1B@Bxy\x1B$B0!\x1B(Bz", "a\x1B@Bxy\x88\x9F" "z"},
    };
    for (const Config& c : configs) {
        // Drops the previous configuration first, so each entry starts from the defaults.
        ResetCnvParameters();
        std::strcpy(kanjiin, c.in);
        std::strcpy(kanjiout, c.out);
        std::strcpy(kanain, c.kana);
        Bytes jis, sjis;
        // The JIS units are 17, 15 and 15 bytes long. Each copy therefore starts one byte further
        // along, or one byte back, relative to a multiple of 16, and 40 copies put the escapes at
        // every offset, including across a 16-byte boundary.
        for (int i = 0; i < 40; ++i) {
            jis += c.jis;
            sjis += c.sjis;
        }
        check({c.name, jis_to_sjis, jis, sjis, 0});
    }
}

// A pair table is a flat list of from, to words. With it 88 9F becomes 88 A0, which is 30 22 in
// JIS; without it 88 9F is 30 21. Each direction looks in its own table.
TEST_F(Conv, Edition78SkipsThePairTableForStandardCodes) {
    set_table(TL_CP932toSJIS, {0x889F, 0x88A0});
    set_table(TL_SJIStoCP932, {0x889F, 0x88A0});
    check({"83 maps", sjis_to_jis, "\x88\x9F", "\x1B$B0\"", 0});
    check({"83 maps back", jis_to_sjis, "\x1B$B0!", "\x88\xA0", 0});
    // Only the edition changes here. The tables stay loaded and tl_generation keeps its value, so
    // a result remembered by generation alone would still show the mapped code.
    std::strcpy(jistype, "78");
    check({"78 does not", sjis_to_jis, "\x88\x9F", "\x1B$B0!", 0});
    check({"78 does not back", jis_to_sjis, "\x1B$B0!", "\x88\x9F", 0});
}

// Text long enough for the fast loops, which keep results made from the
// tables: a table change or a change of edition is seen at once, back and
// forth.
TEST_F(Conv, FastLoopsFollowTableChanges) {
    // Repeats a unit so that the text is long enough to reach the fast loops.
    auto times = [](const Bytes& s, int n) {
        Bytes r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    // The state to set up and the expected result of all four conversions under it. The steps run
    // in order within one test, because the point is what survives from the step before.
    struct Step {
        const char* name;
        std::vector<uint16_t> cp932_to_sjis, sjis_to_cp932;  // pair tables
        const char* edition;
        Bytes euc, sjis_back, jis, sjis_from_jis;  // 88 9F, B0 A1, 88 9F, 0! converted
    };
    // Edition 78 alters just the two JIS results; the EUC ones go on using the pair tables. The
    // last step repeats the first, so mappings left over from the tables between them would show.
    const Step steps[] = {
        {"no tables", {}, {}, "83", "\xB0\xA1", "\x88\x9F", "0!", "\x88\x9F"},
        {"tables", {0x889F, 0x88A0}, {0x889F, 0x8140}, "83", "\xB0\xA2", "\x81\x40", "0\"", "\x81\x40"},
        {"edition 78", {0x889F, 0x88A0}, {0x889F, 0x8140}, "78", "\xB0\xA2", "\x81\x40", "0!", "\x88\x9F"},
        {"edition 83 again", {0x889F, 0x88A0}, {0x889F, 0x8140}, "83", "\xB0\xA2", "\x81\x40", "0\"", "\x81\x40"},
        {"other tables", {0x889F, 0x8940}, {0x889F, 0x8141}, "83", "\xB1\xA1", "\x81\x41", "1!", "\x81\x41"},
        {"no tables again", {}, {}, "83", "\xB0\xA1", "\x88\x9F", "0!", "\x88\x9F"},
    };
    for (const Step& st : steps) {
        // An empty list still allocates a slot, but with a count of 0, and must behave as if no
        // table were loaded.
        set_table(TL_CP932toSJIS, st.cp932_to_sjis);
        set_table(TL_SJIStoCP932, st.sjis_to_cp932);
        std::strcpy(jistype, st.edition);
        // ASCII after each kanji makes the loops switch between one-byte and two-byte text, and
        // makes the JIS writer close every kanji with ESC ( B.
        const Bytes a = "ab ";
        EXPECT_EQ(hex(convert(sjis_to_eucjp, times("\x88\x9F" + a, 40)).out), hex(times(st.euc + a, 40))) << st.name;
        EXPECT_EQ(hex(convert(eucjp_to_sjis, times("\xB0\xA1" + a, 40)).out), hex(times(st.sjis_back + a, 40)))
            << st.name;
        EXPECT_EQ(hex(convert(sjis_to_jis, times("\x88\x9F" + a, 40)).out),
                  hex(times("\x1B$B" + st.jis + "\x1B(B" + a, 40)))
            << st.name;
        EXPECT_EQ(hex(convert(jis_to_sjis, times("\x1B$B0!\x1B(B" + a, 40)).out), hex(times(st.sjis_from_jis + a, 40)))
            << st.name;
    }
}

// Tables with holes, short tables and zero words never reach outside a
// table nor write 00 00 into the text.
TEST_F(Conv, MissingAndZeroEntries) {
    // B0 A1 is 88 9F by arithmetic; its pair target is 0000, so the arithmetic result stands. B0
    // A2 is 88 A0, whose target 8140 is used.
    set_table(TL_SJIStoCP932, {0x889F, 0x0000, 0x88A0, 0x8140});
    check({"zero pair target", eucjp_to_sjis, "\xB0\xA1\xB0\xA2", "\x88\x9F\x81\x40", 0});
    set_table(TL_ZYMSEL_EUCto932, direct(10, {{0, 0xFA40}}));
    // F3 A1 is index 0 and F3 A2 index 1, which holds zero. F4 FE lands beyond the ten words. Both
    // misses write FC FC and conversion goes on.
    check({"direct F3 hit", eucjp_to_sjis, "\x8F\xF3\xA1", "\xFA\x40", 0});
    check({"direct zero", eucjp_to_sjis, "\x8F\xF3\xA2", "\xFC\xFC", 0});
    check({"direct past end", eucjp_to_sjis, "\x8F\xF4\xFE", "\xFC\xFC", 0});
    set_table(TL_ZYMSEL_932toEUC, direct(3, {{0, 0xF3F3}}));
    check({"932toEUC hit", sjis_to_eucjp, "\xFA\x40", "\x8F\xF3\xF3", 0});
    // In this direction a miss stops with 6 instead of writing a substitute.
    check({"932toEUC past end", sjis_to_eucjp, "\xFC\xFC", "", 6});
    set_table(TL_ZYMSEL_PCtoUDC, direct(2, {{1, 0x7C72}}));
    // FA 41 is index 1, and its word 7C72 is written as the two JIS bytes "|r". FA 40 is index 0,
    // a zero, and stops the conversion.
    check({"PCtoUDC hit", sjis_to_jis, "\xFA\x41", "\x1B$B|r", 0});
    check({"PCtoUDC zero", sjis_to_jis, "\xFA\x40", "", 6});
    set_table(TL_ZYMSEL_UDCtoPC, direct(5, {{4, 0xFA40}}));
    // Row 79 starts at index 0 with cell 21, so "y%" (79 25) is index 4, the last word of the
    // table.
    check({"UDCtoPC hit", jis_to_sjis, "\x1B$By%", "\xFA\x40", 0});
    check({"UDCtoPC past end", jis_to_sjis, "\x1B$B~~", "", 6});
    // A pair table mapping an IBM extension to an index below the table.
    set_table(TL_CP932toSJIS, {0xFA40, 0xFA00});
    // The three-word 932toEUC table is still loaded. FA 40 is its index 0, so FA 00 would come out
    // as index -64, in front of the array.
    check({"mapped trail below 40", sjis_to_eucjp, "\xFA\x40", "", 6});
}

// Inputs that exercise every kind of carried sequence.
struct Sample {
    // An input for the splitting test, which takes the unsplit run as its expected output.
    const char* name;
    Converter conv;
    // Must convert with result 0 when given whole, or the test ends at its ASSERT.
    Bytes in;
};
const Sample kSamples[] = {
    {"sjis_to_eucjp", sjis_to_eucjp, "ab\x88\x9F\xB1\x80\xF0\x40\xF5\x40\r\n\x81\x40z"},
    {"eucjp_to_sjis", eucjp_to_sjis, "ab\xB0\xA1\x8E\xB1\x8E\xE0\x8F\xF5\xA1\x8F\xA2\xB7\xF5\xA1\r\nz"},
    {"sjis_to_jis", sjis_to_jis, "ab\x88\x9F\x88\x9F\n\xB1\xB2 c\x80\x88\x9F\r\n\xB1\r\n"},
    {"jis_to_sjis", jis_to_sjis, "ab\x1B$B0!0!\n\x1B(I12\x1B(B c\x1B$@0!\x1B(J\x1B" "x"},
};

// Covers both kinds of state in the carry: bytes of an unfinished character or escape, and the JIS
// mode that must outlast a buffer.
TEST_F(Conv, EverySplitGivesTheUnsplitOutput) {
    for (const Sample& s : kSamples) {
        ConvResult whole = convert(s.conv, s.in);
        ASSERT_EQ(whole.rc, 0) << s.name;
        // Both ends are included: a cut of 0 hands over an empty first buffer, and a cut at the
        // full size leaves nothing for a second call.
        for (size_t cut = 0; cut <= s.in.size(); ++cut) {
            ConvResult r = convert(s.conv, s.in, {cut});
            EXPECT_EQ(r.rc, 0) << s.name << " cut " << cut;
            EXPECT_EQ(hex(r.out), hex(whole.out)) << s.name << " cut " << cut;
        }
        // Parentheses matter here: they make one entry of 1 per input byte, where braces would
        // make a list of two numbers.
        ConvResult bytewise = convert(s.conv, s.in, std::vector<size_t>(s.in.size(), 1));
        EXPECT_EQ(hex(bytewise.out), hex(whole.out)) << s.name << " byte by byte";
        // Empty buffers in between change nothing.
        ConvResult empties = convert(s.conv, s.in, {3, 0, 0, 2, 0});
        EXPECT_EQ(hex(empties.out), hex(whole.out)) << s.name << " with empty buffers";
    }
}

TEST_F(Conv, AStopInsideACarriedCharacterIsReported) {
    // 8F A2 | 0A: the third byte arrives with the next buffer and is wrong.
    ConvResult r = convert(eucjp_to_sjis, "x\x8F\xA2\x0A", {3});
    EXPECT_EQ(r.rc, 6);
    // The "x" came from the first call, which succeeded; the carried 8F A2 must not be written
    // once the sequence proves invalid.
    EXPECT_EQ(hex(r.out), hex("x"));
    // ESC $ | 0! : the sequence completes across the cut.
    r = convert(jis_to_sjis, "\x1B$B0!", {2});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(hex(r.out), hex("\x88\x9F"));
}

// An incomplete tail is no error: the flush writes the carried bytes unconverted and returns 0. In
// "kanji half" the escape was already consumed, so just the "0" is left. The last case gets no
// closing ESC ( B.
TEST_F(Conv, TheEndOfTheDataWritesWhatIsCarried) {
    check({"lone lead byte", sjis_to_eucjp, "a\x88", "a\x88", 0});
    check({"lone EUC lead", eucjp_to_sjis, "a\xB0", "a\xB0", 0});
    check({"partial SS3", eucjp_to_sjis, "\x8F\xA2", "\x8F\xA2", 0});
    check({"partial escape", jis_to_sjis, "a\x1B$", "a\x1B$", 0});
    check({"kanji half", jis_to_sjis, "\x1B$B0", "0", 0});
    check({"sjis to jis lead", sjis_to_jis, "\x88\x9F\x88", "\x1B$B0!\x88", 0});
}

// Calls the converter directly because convert() frees the buffer and doesn't report its final
// size.
TEST_F(Conv, OutputGrowsIn2048ByteSteps) {
    Bytes in(5000, '\xB1');  // each katakana byte becomes two
    ConvBuffer out{static_cast<unsigned char*>(std::malloc(100)), 100};
    ConversionCarry carry{};
    size_t len = 0;
    ASSERT_EQ(sjis_to_eucjp({reinterpret_cast<const unsigned char*>(in.data()), in.size()}, out, carry, len), 0);
    EXPECT_EQ(len, 10000u);
    // 10000 bytes are needed: four steps would give 8292, five give 10340.
    EXPECT_EQ(out.size, 100u + 5 * 2048);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out.data), 4), "\x8E\xB1\x8E\xB1");
    // Growth may have moved the block, so the pointer to free is the one now in out.
    std::free(out.data);
}

// Stands in for realloc and fails every time. Like a real failure, it leaves the old block
// allocated.
void* no_memory(void*, size_t) { return nullptr; }

TEST_F(Conv, AFailedGrowthReleasesTheBuffer) {
    // The hook is global. It is put back right after the call, before any expectation, so that
    // later tests can grow their buffers.
    conv_realloc = no_memory;
    Bytes in(100, '\xB1');
    // 100 katakana bytes need 200 bytes of output, so 64 forces a growth.
    ConvBuffer out{static_cast<unsigned char*>(std::malloc(64)), 64};
    ConversionCarry carry{};
    size_t len = 0;
    int rc = sjis_to_eucjp({reinterpret_cast<const unsigned char*>(in.data()), in.size()}, out, carry, len);
    conv_realloc = std::realloc;
    EXPECT_EQ(rc, 5);
    // The converter has released the old block itself and cleared the pointer, so the test must
    // not free the original allocation. A caller that frees out.data anyway passes null, which
    // free ignores.
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.size, 0u);
}

}  // namespace
