// The character tables and the code page module that replaces two of them.
#include "telnet/emulation/charsets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

TEST(Charsets, DocumentedTranslations) {
    EXPECT_EQ(charset_dec_supplemental[0xE9 - 0x80], 0x82);  // e acute received through G2
    EXPECT_EQ(outgoing_default[0x82], 0xE9);                 // and typed
    EXPECT_EQ(outgoing_national[NRC_GERMAN][0x84], 0x7B);    // a umlaut in German NRC
    EXPECT_EQ(charset_dec_graphics[0x71], 0xC4);             // horizontal line
    EXPECT_EQ(charset_dec_graphics[0x41], 'A');
    EXPECT_EQ(charset_dec_graphics[0x5F], 0x20);
    EXPECT_EQ(charset_dec_graphics[0x7E], 0xFA);
    EXPECT_EQ(charset_dec_graphics[0x7F], 0x7F);
    EXPECT_EQ(charset_national[NRC_BRITISH][0x23], 0x9C);    // pound sign
    EXPECT_EQ(charset_national[NRC_SWISS][0x5F], 0x8A);
    EXPECT_EQ(charset_national[NRC_DUTCH][0x7C], 0x66);
    EXPECT_EQ(outgoing_national[NRC_DUTCH][0x7C], 0x5D);
    EXPECT_EQ(outgoing_default[0x9E], 0x58);
    EXPECT_EQ(outgoing_default[0xA9], 0x00);                 // sent unchanged
    EXPECT_EQ(outgoing_default[0xFF], 0x00);
    for (int b = 0; b < 0x80; ++b) {
        EXPECT_EQ(charset_ascii[b], b);
        EXPECT_EQ(outgoing_default[b], b);
    }
    for (int b = 0; b < 0x20; ++b) EXPECT_EQ(charset_dec_supplemental[b], 0) << b;
}

// A national keyboard table sends a typed console code as the NRC code the
// national display set shows as that console code: the two tables invert
// each other, except where the display set uses another glyph code for the
// same character.
TEST(Charsets, NationalKeyboardTablesInvertTheDisplaySets) {
    const std::set<std::pair<int, int>> kOtherGlyph = {
        {NRC_FRENCH, 0xF5},   // section sign: display uses 0x15
        {NRC_SPANISH, 0xF8},  // degree sign shown as 0xFA
        {NRC_SWEDISH, 0x90},  // E acute shown as 0xD4
        {NRC_SWISS, 0x95},    // o grave shown as 0x96
    };
    for (int n = 0; n < NRC_COUNT; ++n) {
        const uint8_t* keyboard = outgoing_national[n];
        const uint8_t* display = charset_national[n];
        int mapped = 0;
        for (int typed = 0x80; typed < 0x100; ++typed) {
            if (keyboard[typed] == 0) continue;
            ++mapped;
            if (kOtherGlyph.count({n, typed})) continue;
            ASSERT_LT(keyboard[typed], 0x80) << n;
            EXPECT_EQ(display[keyboard[typed]], typed) << "set " << n << " typed " << std::hex << typed;
        }
        EXPECT_GT(mapped, 0) << n;
        // Each NRC code a key sends is one the display set replaces.
        for (int b = 0x20; b < 0x7F; ++b) {
            if (display[b] != b && n != NRC_DUTCH) {
                EXPECT_EQ(keyboard[b], n == NRC_BRITISH ? display[b] : 0) << n << " " << b;
            }
        }
    }
}

// Latin-1 codes sent for typed console codes show as those console codes
// again through the supplemental set.
TEST(Charsets, DefaultOutgoingInvertsSupplemental) {
    for (int typed = 0x80; typed < 0x100; ++typed) {
        const int sent = outgoing_default[typed];
        if (sent < 0xA0 || typed == 0xD5) continue;  // 0xD5 (dotless i) sends superscript one
        EXPECT_EQ(charset_dec_supplemental[sent - 0x80], typed) << std::hex << typed;
    }
}

class CodePageModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(supplemental_, charset_dec_supplemental, sizeof supplemental_);
        std::memcpy(outgoing_, outgoing_default, sizeof outgoing_);
        setenv("NTKIT_MODULES", TEST_CODEPAGE_DIR, 1);
    }
    void TearDown() override {
        std::memcpy(charset_dec_supplemental, supplemental_, sizeof supplemental_);
        std::memcpy(outgoing_default, outgoing_, sizeof outgoing_);
        unsetenv("NTKIT_MODULES");
    }
    void expect_unchanged() {
        EXPECT_EQ(std::memcmp(charset_dec_supplemental, supplemental_, sizeof supplemental_), 0);
        EXPECT_EQ(std::memcmp(outgoing_default, outgoing_, sizeof outgoing_), 0);
    }
    uint8_t supplemental_[128];
    uint8_t outgoing_[256];
};

TEST_F(CodePageModule, ResourcesReplaceTablesWithPairsExchanged) {
    ASSERT_EQ(codepage_load("testcp.dll"), 0);  // the name is cut at its first '.'
    for (int k = 0; k < 128; k += 2) {
        EXPECT_EQ(charset_dec_supplemental[k], 0x80 + k + 1);
        EXPECT_EQ(charset_dec_supplemental[k + 1], 0x80 + k);
        EXPECT_EQ(outgoing_default[128 + k], k + 1);
        EXPECT_EQ(outgoing_default[128 + k + 1], k);
    }
    EXPECT_EQ(std::memcmp(outgoing_default, outgoing_, 128), 0);  // lower half kept
}

TEST_F(CodePageModule, Failures) {
    EXPECT_EQ(codepage_load("nosuchcp"), -1);
    EXPECT_EQ(codepage_load(""), -1);
    EXPECT_EQ(codepage_load("testcp_no302"), -3);
    expect_unchanged();  // a module without both resources changes nothing
    // A drive-letter name keeps its dots, so the module is not found.
    EXPECT_EQ(codepage_load("c:testcp.dll"), -1);
}

TEST_F(CodePageModule, MissingDisplayResource) {
    EXPECT_EQ(codepage_load("testcp_no301"), -2);
    expect_unchanged();
}

}  // namespace
