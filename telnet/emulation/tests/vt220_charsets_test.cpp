// Character sets: designations into G0-G3, locking and single shifts,
// national replacement sets and the untranslated mode.
#include "telnet/emulation/tests/vt220_fixture.h"

namespace {

const std::string ESC = "\033";

// The list must hold a value for every character shown, because its length is also the cursor
// column expected at the end.
struct CharsetCase {
    const char* name;
    std::string input;
    std::vector<uint8_t> shown;  // cells 0.. of row 0
};

// GR starts on G2, so 0xE9 shows 0x82. Once ESC ~ puts G1, still ASCII, into GR, the same byte is
// looked up by its low seven bits, 0x69, and shows 'i'.
TEST_F(Vt220Test, DesignationsAndShifts) {
    const std::vector<CharsetCase> cases = {
        {"ESC ( 0 q is the horizontal line", ESC + "(0q", {0xC4}},
        {"DEC graphics keeps letters", ESC + "(0Aj", {'A', 0xD9}},
        {"ESC ( B returns to ASCII", ESC + "(0" + ESC + "(Bq", {'q'}},
        {"GR through G2 (DEC supplemental): 0xE9", "\xe9\xa3", {0x82, 0x9C}},
        {"SO / SI switch GL between G1 and G0", ESC + ")0" + "\x0eq\x0fq", {0xC4, 'q'}},
        {"SS2 (ESC N) shifts one character", ESC + "Nii", {0x82, 'i'}},
        {"SS2 C1 form", "\x8eii", {0x82, 'i'}},
        {"SS3 through G3", ESC + "+0" + ESC + "Oqq", {0xC4, 'q'}},
        {"SS2 twice keeps the original GL", ESC + "N" + ESC + "Oii", {0x82, 'i'}},
        {"LS2 (ESC n) locks G2 into GL", ESC + "nii", {0x82, 0x82}},
        {"LS3 (ESC o) locks G3 into GL", ESC + "*0" + ESC + "+A" + ESC + "o#", {0x9C}},
        {"LS1R (ESC ~) puts G1 into GR", ESC + "~\xe9", {'i'}},
        {"LS3R (ESC |) puts G3 into GR", ESC + "+0" + ESC + "|\xf1", {0xC4}},
        {"German national set", ESC + "(K[\\]{|}~@", {0x8E, 0x99, 0x9A, 0x84, 0x94, 0x81, 0xE1, 0xF5}},
        {"British pound", ESC + "(A#", {0x9C}},
        {"Swiss through G1", ESC + ")=" + "\x0e#", {0x97}},
        {"Finnish by both finals", ESC + "(C[" + ESC + "(5[", {0x8E, 0x8E}},
        {"unknown final designates nothing", ESC + "(0" + ESC + "(<q", {0xC4}},
        {"an intermediate names no set here", ESC + "(%5[", {'['}},
        {"SUB ends a single shift", ESC + "N\x1ai", {0xA8, 'i'}},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        feed_all_splits("", c.input);
        for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(cell_char(0, static_cast<int>(i)), c.shown[i]) << i;
        // Catches a designation or shift that printed something after the expected cells.
        EXPECT_EQ(cursor().second, static_cast<int>(c.shown.size()));
    }
}

TEST_F(Vt220Test, LockingShiftsNeedVt200Mode) {
    feed("\033[61\"p");  // VT100 mode is recorded, VT200 mode stays set
    // Takes away both VT200 bits by hand, since DECSCL 61 left the mode set.
    g_host.terminalModes &= ~(MODE_VT200_7BIT | MODE_VT200_8BIT);
    feed("\033ni\033~\xe9");
    // With ESC n ignored, 'i' still goes through G0. A working shift to G2 would show 0x82.
    EXPECT_EQ(cell_char(0, 0), 'i');
    // ESC ~ is ignored as well, so 0xE9 still goes through G2 and not through G1, which would give
    // 'i'.
    EXPECT_EQ(cell_char(0, 1), 0x82);
}

TEST(Vt220National, KeyboardTypeSelectsG0) {
    struct Row {
        int keyboardType;
        uint8_t shownForLeftBracket;
    };
    // Type 99 has no set of its own and falls back to the plain '[' of type 1.
    for (const Row& r : {Row{1, '['}, Row{7, 0x8E}, Row{3, 0xF8}, Row{12, 0x8E}, Row{15, 0xAD}, Row{99, '['}}) {
        SCOPED_TRACE(r.keyboardType);
        vt220_fixture_install();
        g_host.keyboardType = r.keyboardType;
        // The type is read during initialisation, so the next feed has to run it again.
        g_host.emulatorRestart = 1;
        feed("[");
        EXPECT_EQ(cell_char(0, 0), r.shownForLeftBracket);
        // The host table is global, so the type would otherwise outlast the loop.
        g_host.keyboardType = 1;
    }
}

TEST_F(Vt220Test, NationalModeSelectsKeyboardTable) {
    feed("\033(K");
    EXPECT_EQ(g_vt220.nrcKeyboardTable, outgoing_default);  // national mode off
    feed("\033[?42h\033(K");
    // The designation must come after ?42h: the one sent before it left the default table in use.
    EXPECT_EQ(g_vt220.nrcKeyboardTable, outgoing_national[NRC_GERMAN]);
    // Leaving national mode is enough to return to the default table; no new designation is
    // needed.
    feed("\033[?42l");
    EXPECT_EQ(g_vt220.nrcKeyboardTable, outgoing_default);
}

TEST_F(Vt220Test, NoTranslationShowsBytesAndIgnoresC1) {
    g_host.noTranslation = 1;
    // The literal is split because 'A' is a hex digit and would be read as part of the \x9b
    // escape.
    feed("\xe9\x84\x9b" "A");
    g_host.noTranslation = 0;
    EXPECT_EQ(cell_char(0, 0), 0xE9);
    EXPECT_EQ(cell_char(0, 1), 0x84);  // IND is a character here
    EXPECT_EQ(cell_char(0, 2), 0x9B);
    EXPECT_EQ(cell_char(0, 3), 'A');
    EXPECT_EQ(cursor(), std::make_pair(0, 4));
}

}  // namespace
