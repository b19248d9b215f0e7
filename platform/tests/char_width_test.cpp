// The width table against the C library's wcwidth in a UTF-8 locale, and
// the characters people meet in CJK text, man pages and emoji.
#include "platform/char_width.h"
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>

namespace {

TEST(CharWidth, AgreesWithTheCLibraryOnEveryPrintableCodePoint) {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr) << "C.UTF-8 is part of libc-bin";
    int differ = 0;
    for (uint32_t u = 0xA0; u < 0x110000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const int libc = wcwidth(static_cast<wchar_t>(u));
        if (libc < 0) continue;  // unassigned there: no answer to compare
        if (ntk::char_columns(u) != libc && ++differ <= 20)
            ADD_FAILURE() << std::hex << "U+" << u << ": libc " << libc << ", table " << ntk::char_columns(u);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    EXPECT_EQ(differ, 0);
}

TEST(CharWidth, CharactersOfEverydayText) {
    struct Case {
        uint32_t u;
        int columns;
        const char* what;
    };
    static constexpr Case kCases[] = {
        {0x00E9, 1, "e acute"},
        {0x00AD, 1, "soft hyphen is drawn"},
        {0x20AC, 1, "euro sign"},
        {0x2010, 1, "hyphen of man pages"},
        {0x2022, 1, "bullet"},
        {0x25BD, 1, "white down-pointing triangle (ambiguous: narrow)"},
        {0x0301, 0, "combining acute accent"},
        {0x200D, 0, "zero width joiner"},
        {0xFE0F, 0, "variation selector 16"},
        {0x1160, 0, "Hangul jungseong filler"},
        {0x0600, 1, "Arabic number sign (prepended mark, drawn)"},
        {0x3000, 2, "ideographic space"},
        {0x3042, 2, "hiragana a"},
        {0x4E00, 2, "CJK one"},
        {0x9FFF, 2, "last of the CJK block, unassigned: wide by default"},
        {0xAC00, 2, "Hangul syllable ga"},
        {0xFF21, 2, "fullwidth A"},
        {0xFF71, 1, "halfwidth katakana a"},
        {0x1F600, 2, "grinning face"},
        {0x1F1E6, 1, "regional indicator A"},
        {0x20000, 2, "CJK extension B"},
        {0x3FFFD, 2, "plane 3, unassigned: wide by default"},
        {0xE0001, 0, "language tag"},
        {0x10FFFF, 1, "last code point"},
    };
    for (const Case& c : kCases) EXPECT_EQ(ntk::char_columns(c.u), c.columns) << c.what;
}

// UTF-8 host mode takes a wide character as never one of the code page's
// (telnet/emulation/screen_points.cpp): every glyph is one column wide.
TEST(CharWidth, EveryCodePageGlyphIsOneColumn) {
    for (uint16_t codepage : {uint16_t{437}, uint16_t{850}})
        for (int b = 0; b < 256; ++b) {
            const uint32_t u = ntk::glyph_unicode(codepage, static_cast<uint8_t>(b));
            if (u >= 0xA0) {
                EXPECT_EQ(ntk::char_columns(u), 1) << codepage << " byte " << b;
            }
        }
}

}  // namespace
