// The Japanese converters with the generated tables, against independent
// converters over every code: the C library's iconv (CP932 <-> EUC-JP-MS)
// and nkf (CP932 <-> CP50221).
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "ftp/dbcs/tests/conv_fixture.h"
#include "ftp/dbcs/tests/sjis_corpus.h"
#include "testing/skip.h"

namespace fs = std::filesystem;

namespace {

std::optional<Bytes> iconv_all(const char* from, const char* to, const Bytes& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    Bytes out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

std::vector<Bytes> sjis_doubles() {
    std::vector<Bytes> v;
    for (unsigned f = 0x81; f <= 0xFC; ++f) {
        if (f >= 0xA0 && f <= 0xDF) continue;
        for (unsigned t = 0x40; t <= 0xFC; ++t)
            if (t != 0x7F) v.push_back(Bytes{static_cast<char>(f), static_cast<char>(t)});
    }
    return v;
}

// Every 8192-byte block boundary of the transfer, as the engine cuts it.
std::vector<size_t> blocks(size_t size) { return std::vector<size_t>(size / 8192 + 1, 8192); }

struct Generated : Conv {
    void load(int kind) {
        const char* bin = std::getenv("NTKIT_BINARY_DIR");
        ASSERT_NE(bin, nullptr);
        setenv("ETC", (fs::path(bin) / "etc").c_str(), 1);
        ASSERT_EQ(SetupConversionTable(kind), 0) << "generated tables missing";
        unsetenv("ETC");
    }
};

TEST_F(Generated, EucPairEqualsIconvOnEveryCode) {
    load(TT_EUC_JP);
    // CP932 -> EUC-JP-MS: every code iconv converts gives iconv's bytes.
    Bytes all;
    size_t differ = 0, valid = 0;
    for (const Bytes& c : sjis_doubles()) {
        auto want = iconv_all("CP932", "EUC-JP-MS", c);
        ConvResult got = convert(sjis_to_eucjp, c);
        if (!want) {
            // Unassigned codes go by arithmetic; past the IBM extensions
            // there is no table entry, so conversion stops.
            if (static_cast<unsigned char>(c[0]) >= 0xFA) {
                EXPECT_EQ(got.rc, 6) << hex(c);
            }
            continue;
        }
        ++valid;
        all += c + "a";
        if (got.rc != 0 || got.out != *want) {
            ++differ;
            ADD_FAILURE() << hex(c) << ": " << hex(got.out) << " want " << hex(*want);
        }
    }
    EXPECT_GT(valid, 7000u);
    EXPECT_EQ(differ, 0u);
    // The whole text in transfer blocks: carries meet the real tables.
    ConvResult text = convert(sjis_to_eucjp, all, blocks(all.size()));
    EXPECT_EQ(text.rc, 0);
    EXPECT_TRUE(text.out == iconv_all("CP932", "EUC-JP-MS", all));

    // EUC-JP-MS -> CP932 on every EUC code.
    Bytes euc;
    differ = valid = 0;
    std::vector<Bytes> codes;
    for (unsigned a = 0xA1; a <= 0xFE; ++a) {
        codes.push_back(Bytes{'\x8E', static_cast<char>(a)});
        for (unsigned b = 0xA1; b <= 0xFE; ++b) {
            codes.push_back(Bytes{static_cast<char>(a), static_cast<char>(b)});
            codes.push_back(Bytes{'\x8F', static_cast<char>(a), static_cast<char>(b)});
        }
    }
    for (const Bytes& e : codes) {
        auto want = iconv_all("EUC-JP-MS", "CP932", e);
        if (!want) continue;
        ++valid;
        euc += e + "\n";
        ConvResult got = convert(eucjp_to_sjis, e);
        if (got.rc != 0 || got.out != *want) {
            ++differ;
            ADD_FAILURE() << hex(e) << ": " << hex(got.out) << " want " << hex(*want);
        }
    }
    EXPECT_GT(valid, 9000u);
    EXPECT_EQ(differ, 0u);
    text = convert(eucjp_to_sjis, euc, blocks(euc.size()));
    EXPECT_EQ(text.rc, 0);
    EXPECT_TRUE(text.out == iconv_all("EUC-JP-MS", "CP932", euc));
}

TEST_F(Generated, ShiftJisThroughEucComesBack) {
    load(TT_EUC_JP);
    size_t same = 0;
    for (const Bytes& c : sjis_doubles()) {
        auto mid = iconv_all("CP932", "EUC-JP-MS", c);
        auto back = mid ? iconv_all("EUC-JP-MS", "CP932", *mid) : std::nullopt;
        if (!back) continue;
        ConvResult e = convert(sjis_to_eucjp, c);
        ConvResult s = convert(eucjp_to_sjis, e.out);
        ASSERT_EQ(s.rc, 0) << hex(c);
        // The code page's duplicates (NEC row 13 and the NEC-selected
        // rows against JIS X 0208 and the IBM extensions) come back as the
        // one form iconv also returns; every other code as itself.
        EXPECT_EQ(hex(s.out), hex(*back)) << hex(c);
        same += s.out == c;
    }
    EXPECT_GT(same, 7000u);
    // The single bytes outside JIS X 0201 have an EUC form of their own.
    ConvResult e = convert(sjis_to_eucjp, "\x80\xA0\xFD\xFE\xFF\xA1\xDF");
    EXPECT_EQ(hex(convert(eucjp_to_sjis, e.out).out), hex("\x80\xA0\xFD\xFE\xFF\xA1\xDF"));
}

// nkf reading or writing a file; nullopt when nkf is missing.
std::optional<Bytes> nkf(const char* args, const Bytes& in) {
    if (std::system("command -v nkf >/dev/null 2>&1") != 0) return std::nullopt;
    char tmpl[] = "/tmp/ftpnkf.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return std::nullopt;
    close(fd);
    fs::path dir = tmpl;
    std::ofstream(dir.string() + ".in", std::ios::binary) << in;
    std::string cmd = "nkf " + std::string(args) + " <" + dir.string() + ".in >" + dir.string() + ".out";
    int rc = std::system(cmd.c_str());
    std::ifstream f(dir.string() + ".out", std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove(dir.string() + ".in");
    fs::remove(dir.string() + ".out");
    fs::remove(dir);
    if (rc != 0) return std::nullopt;
    return out;
}

// Differences by design from nkf's CP50221, left out of the comparison:
// the user-defined area F0-F9 (nkf sends it from row 7F, outside 7-bit JIS;
// here it stops the conversion) and the single bytes 80, A0, FD-FF (passed
// unchanged here). Each code stands on a line of its own, followed by an
// ASCII letter, so that nkf's return to ASCII at the line end and ours
// before the letter fall on the same byte.
TEST_F(Generated, JisPairEqualsNkfOnEveryCode) {
    load(TT_JIS83);
    Bytes text;
    std::vector<Bytes> lines;
    for (const Bytes& c : sjis_doubles()) {
        unsigned f = static_cast<unsigned char>(c[0]);
        if (f >= 0xF0 && f <= 0xF9) continue;
        if (!iconv_all("CP932", "UTF-8", c)) continue;
        lines.push_back(c);
    }
    for (unsigned k = 0xA1; k <= 0xDF; ++k) lines.push_back(Bytes(1, static_cast<char>(k)));
    for (const Bytes& l : lines) text += l + "A\n";

    auto want = nkf("-m0 -x --ic=CP932 --oc=CP50221", text);
    if (!want) NTK_SKIP_MISSING("nkf not installed");
    ConvResult got = convert(sjis_to_jis, text, blocks(text.size()));
    ASSERT_EQ(got.rc, 0);
    if (got.out != *want) {
        // Name the first codes that differ.
        int shown = 0;
        for (const Bytes& l : lines) {
            Bytes one = l + "A\n";
            auto w = nkf("-m0 -x --ic=CP932 --oc=CP50221", one);
            Bytes o = convert(sjis_to_jis, one).out;
            if (w && o != *w && shown++ < 20) ADD_FAILURE() << hex(l) << ": " << hex(o) << " nkf " << hex(*w);
        }
        FAIL() << "JIS text differs from nkf";
    }

    // Back: nkf's own JIS text read by both.
    auto back = nkf("-m0 -x --ic=CP50221 --oc=CP932", *want);
    ASSERT_TRUE(back);
    ConvResult ours = convert(jis_to_sjis, *want, blocks(want->size()));
    ASSERT_EQ(ours.rc, 0);
    if (ours.out != *back) {
        size_t at = 0;
        while (at < ours.out.size() && at < back->size() && ours.out[at] == (*back)[at]) ++at;
        FAIL() << "Shift-JIS differs from nkf at byte " << at << ": "
               << hex(ours.out.substr(at > 4 ? at - 4 : 0, 12)) << " nkf "
               << hex(back->substr(at > 4 ? at - 4 : 0, 12));
    }
}

// Text as the benchmark corpus has it, lines ending in kanji, kana and
// ASCII alike: the put's JIS equals nkf's CP50221 byte for byte, each
// line end back in ASCII (RFC 1468), whether the 8 KiB blocks of a
// transfer or odd cuts split it.
TEST_F(Generated, JisOfTheCorpusEqualsNkf) {
    load(TT_JIS83);
    const Bytes text = sjis_corpus(2 << 20);
    auto want = nkf("-m0 -x --ic=CP932 --oc=CP50221", text);
    if (!want) NTK_SKIP_MISSING("nkf not installed");
    size_t kanji_ends = 0;
    for (size_t at = text.find('\n'); at != Bytes::npos; at = text.find('\n', at + 1))
        if (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0x80) ++kanji_ends;
    ASSERT_GT(kanji_ends, 1000u) << "the sample must hold lines that end outside ASCII";
    for (size_t cut : {size_t{8192}, size_t{4097}, size_t{1021}}) {
        ConvResult got = convert(sjis_to_jis, text, std::vector<size_t>(text.size() / cut + 1, cut));
        ASSERT_EQ(got.rc, 0) << "cut " << cut;
        if (got.out != *want) {
            size_t at = 0;
            while (at < got.out.size() && at < want->size() && got.out[at] == (*want)[at]) ++at;
            FAIL() << "cut " << cut << ": JIS differs from nkf at byte " << at << ": "
                   << hex(got.out.substr(at > 8 ? at - 8 : 0, 16)) << " nkf " << hex(want->substr(at > 8 ? at - 8 : 0, 16));
        }
    }
}

// Long buffers go through each converter's fast loop, one byte per call
// through its careful loop alone. Random text made of the pieces below
// (every class of character, codes the tables change, codes only the
// careful loop handles, escapes, and rejected sequences) must give the
// same bytes and the same result both ways, also when the output buffer
// starts small and grows.
struct Mix {
    const char* name;
    int kind;                  // tables
    const char* edition;       // jistype
    Converter conv;
    std::vector<Bytes> pieces;
    unsigned bad_every;        // about one piece in this many is rejected input
    std::vector<Bytes> bad;
};

TEST_F(Generated, FastAndCarefulLoopsAgree) {
    const std::vector<Bytes> sjis_text = {
        "a", "Hello, world. ", "\r\n", "\t", "\x1B", "\x7F", "\xB1", "\xDF\xA1", "\x80", "\xA0", "\xFD\xFE\xFF",
        "\x88\x9F", "\x93\xFA\x96\x7B", "\x82\xA0\x82\xF1", "\x81\x40", "\x81\x5F", "\xEA\xA4", "\xE0\x40",
        "\x87\x40", "\x87\x9C", "\xED\x40", "\xEE\xFC", "\xFA\x40", "\xFA\x5C", "\xFB\xFC", "\xFC\x4B",
        "\x85\x40", "\xEF\x40"};
    // The user-defined F5 40 has an EUC form but no JIS one.
    std::vector<Bytes> sjis_euc_text = sjis_text;
    sjis_euc_text.push_back("\xF5\x40");
    const std::vector<Bytes> sjis_bad = {"\x88\x0A", "\x88\x7F", "\xFC\xFC", "\xF0\x40", "\x9F\xFD"};
    const std::vector<Bytes> euc_text = {
        "a", "Hello, world. ", "\r\n", "\x1B", "\xB0\xA1", "\xC6\xFC\xCB\xDC", "\xA4\xA2", "\xA1\xA1", "\xAD\xA1",
        "\xF4\xA6", "\xF4\xA7", "\xF5\xA1", "\xFE\xFE", "\x8E\xB1", "\x8E\xDF", "\x8E\xE0", "\x8E\xE4", "\x8E\xE5",
        "\x8F\xA2\xB7", "\x8F\xF3\xA1", "\x8F\xF4\xFE", "\x8F\xF5\xA1", "\x8F\xB0\xA1"};
    const std::vector<Bytes> euc_bad = {"\xB0\x0A", "\xFF", "\x80", "\x8E\x41", "\x8F\xA2\x0A", "\xA0"};
    // Each piece sets the state it needs; controls and 8-bit bytes pass in
    // any state.
    const std::vector<Bytes> jis_text = {
        "\r\n", " ", "\x7F", "\xB1\x80", "\x1B(BHello, world. ", "\x1B(Ba", "\x1B(JHello", "\x1B(B\x1BX",
        "\x1B(I12=", "\x1B(I\x21\x5F", "\x1B$B0!", "\x1B$BF|K\\", "\x1B$B-!", "\x1B$By!|n", "\x1B$Bx~",
        "\x1B$@0!", "\x1B$@Hell",
        // Runs longer than 16 bytes, and bodies that go on in whatever
        // state the text is in, so that runs cross the reader's windows
        // at every offset.
        "0!0!0!0!0!0!0!0!0!0!0!", "ABCDEFGHIJKLMNOPQRSTUV", "\x1B$B0!1\"2#3$4%5&6'7(8)9*:+;,<-=.>/?0@1A2",
        "\x1B(I!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
        // A control and an 8-bit byte inside a run of kanji, the IBM rows
        // among standard ones, an ESC that starts no sequence.
        "\x1B$B0!0!0!0!0!0!\t0!0!0!0!0!0!0!0!\x1B(B", "\x1B$B0!0!0!\xA1\x80y!z~|n{!0!0!0!0!0!0!0!0!",
        "\x1B(Babcdefgh\x1B\x1B(Bdef", "\x1B(B\x1B$(Dxyz0123456789abcdef", "\x1B(I12345\x1B\x1B(I6789ABCDEFGHIJK"};
    const std::vector<Bytes> jis_bad = {"\x1B$B0\x0A", "\x1B$B~~", "\x1B(Ia", "\x1B(I`", "\x1B$B0\x7F",
                                        "\x1B$B0!0!0!0!0!0!0!0!0\x1B(B", "\x1B(I123456789ABCDEFa"};
    const Mix mixes[] = {
        {"sjis_to_eucjp", TT_EUC_JP, "83", sjis_to_eucjp, sjis_euc_text, 40, sjis_bad},
        {"eucjp_to_sjis", TT_EUC_JP, "83", eucjp_to_sjis, euc_text, 40, euc_bad},
        {"sjis_to_jis 83", TT_JIS83, "83", sjis_to_jis, sjis_text, 40, sjis_bad},
        {"sjis_to_jis 78", TT_JIS78, "78", sjis_to_jis, sjis_text, 40, sjis_bad},
        {"jis_to_sjis 83", TT_JIS83, "83", jis_to_sjis, jis_text, 40, jis_bad},
        {"jis_to_sjis 78", TT_JIS78, "78", jis_to_sjis, jis_text, 40, jis_bad},
    };
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&seed](unsigned n) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<unsigned>(seed % n);
    };
    for (const Mix& m : mixes) {
        CloseOldTable(0);
        load(m.kind);
        std::strcpy(jistype, m.edition);
        size_t rejected = 0;
        for (int round = 0; round < 60; ++round) {
            Bytes text;
            unsigned pieces = 1 + next(400);
            for (unsigned i = 0; i < pieces; ++i) {
                // Runs of one piece, as text has them.
                const Bytes& piece = m.pieces[next(static_cast<unsigned>(m.pieces.size()))];
                for (unsigned r = 1 + next(8); r > 0; --r) text += piece;
                if (next(m.bad_every * pieces / 8 + 1) == 0) text += m.bad[next(static_cast<unsigned>(m.bad.size()))];
            }
            ConvResult fast = convert(m.conv, text);
            ConvResult careful = convert(m.conv, text, std::vector<size_t>(text.size(), 1));
            ConvResult small = convert(m.conv, text, {}, 16);
            ASSERT_EQ(fast.rc, careful.rc) << m.name << " round " << round;
            ASSERT_EQ(hex(fast.out), hex(careful.out)) << m.name << " round " << round;
            ASSERT_EQ(small.rc, careful.rc) << m.name << " round " << round << " (small buffer)";
            ASSERT_EQ(hex(small.out), hex(careful.out)) << m.name << " round " << round << " (small buffer)";
            rejected += fast.rc == CONV_REJECTED;
        }
        for (const Bytes& piece : m.pieces) EXPECT_EQ(convert(m.conv, piece).rc, 0) << m.name << " " << hex(piece);
        // Both outcomes were seen.
        EXPECT_GT(rejected, 5u) << m.name;
        EXPECT_LT(rejected, 55u) << m.name;
    }
    std::strcpy(jistype, "83");
}

}  // namespace
