// The Taiwanese pair. No RQ62 tables exist on this machine, so the tests
// build synthetic ones that reach every formula and bound: the host code's
// rows in order onto CNS 11643 planes 1 and 2 and back. The EUC-TW side
// is checked against the C library's EUC-TW.
#include <iconv.h>

#include <optional>

#include "ftp/dbcs/tests/conv_fixture.h"

namespace {

// Converts a whole string through the C library and gives nullopt when the conversion is not
// available, the input is malformed or a character is cut off at the end. Four output bytes for
// each input byte are enough both ways: one byte becomes at most one UTF-32 unit, and four bytes
// of UTF-32 become at most four of EUC-TW.
std::optional<Bytes> iconv_all(const char* from, const char* to, const Bytes& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    Bytes out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // A leftover in il means that input was not consumed, so it counts as a failure even when
    // iconv itself reports none.
    if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

// The host code's second byte for a counted cell 0..187.
unsigned trail_of(unsigned cell) { return cell <= 0x3E ? cell + 0x40 : cell + 0x41; }
// Cells 0..187 run over 40..7E and 80..FC, so trail_of() also yields A0, at cell 95 (95 + 0x41).
// That trail is not a valid one and is ruled out here, which leaves 187 usable trails in a row.
bool valid_trail(unsigned t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0x9F) || (t >= 0xA1 && t <= 0xFC); }
// Turns a running number into a code in rows of 94: 0 is A1A1, 93 is A1FE and 94 is A2A1.
uint16_t cns(unsigned k) { return static_cast<uint16_t>((0xA1 + k / 94) << 8 | (0xA1 + k % 94)); }

// The last number, 5400, is 57 * 94 + 42, so cns() gives DACB, and 0x2300 more makes FDCB.
constexpr unsigned PLANE1_HANZI = 5401;  // C4A1..FDCB
// The last number, 7649, is 81 * 94 + 35, which cns() turns into F2C4.
constexpr unsigned PLANE2 = 7650;        // A1A1..F2C4

struct Taiwan : Conv {
    // The base SetUp() has to run first, since it empties the tables and sets texttype to
    // TT_EUC_JP; the tables and the text type given here would be lost the other way round.
    void SetUp() override {
        Conv::SetUp();
        texttype = TT_EUC_TW;
        // Rows 8C-A8 (class 2 and A0) in order onto plane 1 from C4A1, rows
        // A9-D1 (class 3 and A9, B3, BA) onto plane 2 from A1A1.
        std::vector<uint16_t> ep1(29 * 188), p1(PLANE1_HANZI), ep2(41 * 188), p2(PLANE2);
        // ep1 has 29 * 188 = 5452 cells but p1 only 5401, so the bound on i keeps the write to p1
        // inside its vector. Cells past the bound and cells with trail A0 stay zero, which stands
        // for no character.
        for (unsigned i = 0; i < ep1.size(); ++i) {
            unsigned t = trail_of(i % 188);
            if (i < PLANE1_HANZI && valid_trail(t)) {
                ep1[i] = static_cast<uint16_t>(cns(i) + 0x2300);  // rows C4 up
                p1[i] = static_cast<uint16_t>((0x8C + i / 188) << 8 | t);
            }
        }
        // The same for plane 2, with 41 * 188 = 7708 cells against 7650 codes. The last pair is
        // D1C2 and F2C4: 7649 is 40 * 188 + 129, and cell 129 has trail C2.
        for (unsigned i = 0; i < ep2.size(); ++i) {
            unsigned t = trail_of(i % 188);
            if (i < PLANE2 && valid_trail(t)) {
                ep2[i] = cns(i);
                p2[i] = static_cast<uint16_t>((0xA9 + i / 188) << 8 | t);
            }
        }
        set_table(TL_RQtoEP1, ep1);
        set_table(TL_EtoRQP1, p1);
        set_table(TL_RQtoEP2, ep2);
        set_table(TL_EtoRQP2, p2);
        // Plane 13 holds the five characters the host code sends there.
        set_table(TL_EtoRQSBD, direct(3 * 94 + 43, {{3 * 94 + 0x26, 0xA09C}, {3 * 94 + 0x27, 0xA94A},
                                                    {3 * 94 + 0x28, 0xB3B7}, {3 * 94 + 0x29, 0xBAA3},
                                                    {3 * 94 + 0x2A, 0xBAB3}}));
        // Class 1: two codes per entry, rows 81 (0), 82 (1), 83 (2),
        // 84 and 85 (both 3) ... 8B (9).
        std::vector<uint16_t> rq(10 * 188 * 2);
        // `row` is the table row, not the lead byte, because 84 and 85 share row 3. A zero in `b`
        // marks a host code with a single EUC code.
        auto entry = [&](unsigned row, unsigned cell, uint16_t a, uint16_t b) {
            rq[(row * 188 + cell) * 2] = a;
            rq[(row * 188 + cell) * 2 + 1] = b;
        };
        entry(0, 0, 0xA1A4, 0xA1A5);     // 81 40
        entry(2, 0x10, 0xA1A6, 0);       // 83 50
        entry(3, 1, 0xA1A7, 0xA1A8);     // 84 41 and 85 41
        entry(9, 0x21, 0xA2A1, 0xA2A2);  // 8B 61
        set_table(TL_RQtoEUC, rq);
        // A pair table: each EUC code is followed by its host code. A1A1 is left out, so it serves
        // as the miss in the cases below.
        set_table(TL_EUCtoRQ, {0xA1A4, 0x8140, 0xA1A6, 0x8350, 0xA2A1, 0x8B61});
    }
};

struct Case {
    const char* name;
    Converter conv;
    Bytes in, out;
    int rc;
};

// Bounds are tested from both sides. A8C9 is cell 28 * 188 + 136 = 5400, the last one filled,
// while A8CA is cell 5401, holds zero and stops with 6. Class 4 needs no table: its 33 rows of 188
// cells fill exactly the 66 rows of 94 from A1 to E2 in plane 12.
TEST_F(Taiwan, FormulasAndBounds) {
    const Case cases[] = {
        {"ascii", rq62_to_euctw, "ab\r\n", "ab\r\n", 0},
        {"class 1 two codes", rq62_to_euctw, "\x81\x40", "\xA1\xA4\xA1\xA5", 0},
        {"class 1 one code", rq62_to_euctw, "\x83\x50", "\xA1\xA6\xA3\xAB", 0},
        {"class 1 row 85", rq62_to_euctw, "\x85\x41", "\xA1\xA7\xA3\xAB", 0},
        {"class 1 row 84 shares it", rq62_to_euctw, "\x84\x41", "\xA1\xA7\xA1\xA8", 0},
        {"class 1 last of 8B", rq62_to_euctw, "\x8B\x61", "\xA2\xA1\xA2\xA2", 0},
        {"class 1 past 8B 61", rq62_to_euctw, "\x8B\x62", "", 6},
        {"class 1 empty entry", rq62_to_euctw, "\x82\x40", "", 6},
        {"class 2 first", rq62_to_euctw, "\x8C\x40", "\xC4\xA1", 0},
        {"class 2 after 7E", rq62_to_euctw, "\x8C\x7E\x8C\x80", "\xC4\xDF\xC4\xE0", 0},
        {"class 2 last", rq62_to_euctw, "\xA8\xC9", "\xFD\xCB", 0},
        {"class 2 past the last", rq62_to_euctw, "\xA8\xCA", "", 6},
        {"A0 goes with class 2", rq62_to_euctw, "\xA0\x40", "\xEC\xA1", 0},
        {"class 3 first", rq62_to_euctw, "\xAA\x40", "\x8E\xA2\xA3\xA1", 0},
        {"A9 goes with class 3", rq62_to_euctw, "\xA9\x40", "\x8E\xA2\xA1\xA1", 0},
        {"class 3 past the last", rq62_to_euctw, "\xD1\xC5", "", 6},
        {"plane 13 specials", rq62_to_euctw, "\xA0\x9C\xA9\x4A\xB3\xB7\xBA\xA3\xBA\xB3",
         "\x8E\xAD\xA4\xC7\x8E\xAD\xA4\xC8\x8E\xAD\xA4\xC9\x8E\xAD\xA4\xCA\x8E\xAD\xA4\xCB", 0},
        {"class 4 first", rq62_to_euctw, "\xDB\x40", "\x8E\xAC\xA1\xA1", 0},
        {"class 4 last", rq62_to_euctw, "\xFB\xFC", "\x8E\xAC\xE2\xFE", 0},
        {"invalid 80", rq62_to_euctw, "a\x80", "a", 6},
        {"invalid D2 DA FC", rq62_to_euctw, "\xD2\x40", "", 6},
        {"invalid DA", rq62_to_euctw, "\xDA\x40", "", 6},
        {"invalid FC", rq62_to_euctw, "\xFC\x40", "", 6},
        {"trail 0A in class 2", rq62_to_euctw, "\x8C\x0A", "", 6},
        {"trail 0A in class 1", rq62_to_euctw, "\x81\x0A", "", 6},
        {"trail 0A in class 4", rq62_to_euctw, "\xDB\x0A", "", 6},
        {"trail A0", rq62_to_euctw, "\x8C\xA0", "", 6},
        {"trail 7F", rq62_to_euctw, "\x8C\x7F", "", 6},

        {"euc pair hit", euctw_to_rq62, "\xA1\xA4", "\x81\x40", 0},
        {"euc pair miss", euctw_to_rq62, "\xA1\xA1", "\x8A\x66", 0},
        {"plane 1 direct first", euctw_to_rq62, "\xC4\xA1", "\x8C\x40", 0},
        {"plane 1 last", euctw_to_rq62, "\xFD\xCB", "\xA8\xC9", 0},
        {"plane 1 past the last", euctw_to_rq62, "\xFD\xCC", "", 6},
        {"C4 then LF", euctw_to_rq62, "a\xC4\n", "a", 6},
        {"pair lead then LF", euctw_to_rq62, "\xA4\n", "", 6},
        {"lead FE", euctw_to_rq62, "\xFE\xA1", "", 6},
        {"lead 8F", euctw_to_rq62, "\x8F\xA1", "", 6},
        {"plane 2", euctw_to_rq62, "\x8E\xA2\xA1\xA1\x8E\xA2\xF2\xC4", "\xA9\x40\xD1\xC2", 0},
        {"plane 2 past F2 C4", euctw_to_rq62, "\x8E\xA2\xF2\xC5", "", 6},
        {"plane 2 row F3", euctw_to_rq62, "\x8E\xA2\xF3\xA1", "", 6},
        {"plane 13", euctw_to_rq62, "\x8E\xAD\xA4\xC7", "\xA0\x9C", 0},
        {"plane 13 missing entry", euctw_to_rq62, "\x8E\xAD\xA1\xA1", "\x8A\x66", 0},
        {"plane 13 past A4 CB", euctw_to_rq62, "\x8E\xAD\xA4\xCC", "", 6},
        {"plane 12 first", euctw_to_rq62, "\x8E\xAC\xA1\xA1", "\xDB\x40", 0},
        {"plane 12 last", euctw_to_rq62, "\x8E\xAC\xE2\xFE", "\xFB\xFC", 0},
        {"plane 12 past E2", euctw_to_rq62, "\x8E\xAC\xE3\xA1", "", 6},
        {"plane 1 in four bytes", euctw_to_rq62, "\x8E\xA1\xA1\xA1", "", 6},
        {"four bytes with LF", euctw_to_rq62, "\x8E\xA2\n", "", 6},
    };
    // When a conversion stops, the output compared is what was written before the bad character,
    // so these cases also check that no part of that character gets out.
    for (const Case& c : cases) {
        ConvResult r = convert(c.conv, c.in);
        EXPECT_EQ(r.rc, c.rc) << c.name;
        EXPECT_EQ(hex(r.out), hex(c.out)) << c.name;
    }
}

TEST_F(Taiwan, UnloadedTablesStopOrReplace) {
    // Undoes the tables that SetUp() has just filled. Without them the way to EUC-TW stops with 6,
    // while the way back writes 8A66 for each character and goes on.
    CloseOldTable(0);
    EXPECT_EQ(convert(rq62_to_euctw, "\x8C\x40").rc, 6);
    EXPECT_EQ(convert(rq62_to_euctw, "\xAA\x40").rc, 6);
    EXPECT_EQ(convert(rq62_to_euctw, "\x81\x40").rc, 6);
    EXPECT_EQ(hex(convert(euctw_to_rq62, "\xC4\xA1\x8E\xA2\xA1\xA1").out), hex("\x8A\x66\x8A\x66"));
}

// Every host code the tables reach goes to EUC-TW that the C library reads
// (planes 1 and 2; it has no planes 12 and 13), and comes back unchanged.
TEST_F(Taiwan, EveryCodeRoundTripsAndIsEucTw) {
    Bytes planes12, host;
    size_t codes = 0;
    // Starts at 8C because class 1 becomes two EUC codes and cannot come back as one host code.
    for (unsigned b = 0x8C; b <= 0xFB; ++b)
        for (unsigned t = 0x40; t <= 0xFC; ++t) {
            if (!valid_trail(t)) continue;
            Bytes c{static_cast<char>(b), static_cast<char>(t)};
            ConvResult e = convert(rq62_to_euctw, c);
            // Codes with no counterpart, such as rows D2 to DA or cells past the last filled one,
            // are left out of the round trip.
            if (e.rc != 0) continue;
            ++codes;
            ConvResult back = convert(euctw_to_rq62, e.out);
            EXPECT_EQ(hex(back.out), hex(c)) << hex(c) << " via " << hex(e.out);
            host += c;
            if (e.out.compare(0, 2, "\x8E\xAC") != 0 && e.out.compare(0, 2, "\x8E\xAD") != 0) planes12 += e.out;
        }
    // The A0 cells leave 29 gaps in plane 1 and 41 in plane 2, so those planes give 12981 codes,
    // fewer than the 13051 asked for. The check therefore passes only if class 4 codes convert as
    // well.
    EXPECT_GT(codes, PLANE1_HANZI + PLANE2);
    auto u = iconv_all("EUC-TW", "UTF-32BE", planes12);
    ASSERT_TRUE(u) << "the C library rejects some EUC-TW output";
    // Going back to the same bytes shows that the library uses the same form for each character,
    // two bytes for plane 1 and four for plane 2.
    EXPECT_TRUE(iconv_all("UTF-32BE", "EUC-TW", *u) == planes12);
    // The same text in transfer blocks of 8192 bytes, cut inside characters.
    ConvResult whole = convert(rq62_to_euctw, host, std::vector<size_t>(host.size() / 8191 + 1, 8191));
    ASSERT_EQ(whole.rc, 0);
    // All characters in both texts have an even length, so the first cut, after an odd 8191 bytes,
    // splits one and its first part has to be carried into the next call.
    ConvResult back = convert(euctw_to_rq62, whole.out, std::vector<size_t>(whole.out.size() / 8191 + 1, 8191));
    EXPECT_TRUE(back.out == host);
}

// Each sample has a character from every class or plane the converter handles, and the unsplit run
// is the reference; the `out` and `rc` fields of the samples are not used.
TEST_F(Taiwan, EverySplitGivesTheUnsplitOutput) {
    const Case samples[] = {
        {"rq62", rq62_to_euctw, "a\x81\x40\x8C\x40\xAA\x40\xA0\x9C\xDB\x40\r\n\xFB\xFC", "", 0},
        {"euctw", euctw_to_rq62, "a\xA1\xA4\xC4\xA1\x8E\xA2\xA1\xA1\x8E\xAD\xA4\xC7\x8E\xAC\xA1\xA1\nz", "", 0},
    };
    for (const Case& s : samples) {
        ConvResult whole = convert(s.conv, s.in);
        ASSERT_EQ(whole.rc, 0) << s.name;
        // Cut 0 makes the first call an empty one, and a cut at the full length puts everything
        // into one call before the flush.
        for (size_t cut = 0; cut <= s.in.size(); ++cut)
            EXPECT_EQ(hex(convert(s.conv, s.in, {cut}).out), hex(whole.out)) << s.name << " cut " << cut;
        // One byte per call makes a four-byte character such as 8E AD A4 C7 pass through carries
        // of one, two and three bytes.
        EXPECT_EQ(hex(convert(s.conv, s.in, std::vector<size_t>(s.in.size(), 1)).out), hex(whole.out)) << s.name;
    }
}

}  // namespace
