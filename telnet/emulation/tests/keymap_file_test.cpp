// The keymap file: stanzas per family, where each line's key is filed,
// value forms, switches, colours, keyboard types and every message with its
// line number, from small fixture files.
#include "telnet/emulation/keymap_file.h"
#include "telnet/emulation/tests/screen_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs load_keymap on a thread of its own and answers every message box
// with `answer`, keeping the text each box showed.
struct LoadRun {
    // 99 is none of the results the tests expect (0, -1 and -2), so a value that was not set
    // stands out.
    int result = 99;
    std::vector<std::string> boxes;
};

std::string box_text() {
    // The box text sits on rows 10-14 inside the frame.
    std::string text;
    for (int r = 10; r <= 14; ++r) {
        std::string row = memory_console_row_text(r).substr(11, 58);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        size_t first = row.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string shown = row.substr(first);
        if (shown == "Do you want to continue? (y/n)" || shown == "Hit any key to exit") continue;   // the prompt
        if (!text.empty()) text += ' ';
        text += shown;
    }
    return text;
}

// The load stops at each box until a key arrives, so it needs its own thread while this one
// watches the console. A rise in the beep count is the sign that a box is up; this relies on the
// text being on the screen by the time the beep is counted.
LoadRun run_load(const char* stanza, char answer = 'y') {
    LoadRun run;
    int seen;
    {
        std::lock_guard g(g_memory_console.lock);
        // Taken before the thread starts, so that beeps from an earlier load in the same test are
        // not taken for a box.
        seen = g_memory_console.beeps;
    }
    std::atomic<bool> done{false};
    std::thread t([&] {
        run.result = load_keymap(stanza);
        done = true;
    });
    // Polls once a millisecond for 5000 rounds, so for at least five seconds.
    for (int waited = 0; !done && waited < 5000; ++waited) {
        int beeps;
        {
            std::lock_guard g(g_memory_console.lock);
            beeps = g_memory_console.beeps;
        }
        if (beeps > seen) {
            seen = beeps;
            // The text must be read before the key is pushed: the answer lets the load go on and
            // change the screen.
            run.boxes.push_back(box_text());
            memory_console_push_key(static_cast<uint8_t>(answer));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread uses run, done and stanza by reference, so it must end before this function
    // returns. The join also makes its write to run.result visible here.
    t.join();
    return run;
}

class KeymapFile : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The process number in the name keeps test processes that run side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("keymap-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Each test starts with empty tables and without ETC, so neither an earlier test nor the
        // user's environment can supply an entry or a file.
        keymap_release();
        unsetenv("ETC");
    }
    void TearDown() override {
        keymap_release();
        unsetenv("ETC");
        fs::remove_all(dir_);
        ScreenTest::TearDown();
    }
    // Writes the file and names it as -f would.
    void file(const std::string& text, const std::string& name = "map.cfg") {
        // Binary mode keeps the line ends as the test wrote them. The stream is a temporary, so
        // the file is closed and complete when this statement ends.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        std::snprintf(g_host.configFileName, sizeof g_host.configFileName, "%s", (dir_ / name).c_str());
    }
    fs::path dir_;
};

// Null where nothing is filed. g_keymap keeps ownership, so the pointer must not be used after a
// release or after the entry is replaced.
const KeyDefinition* scan_entry(int plane, int scan) { return g_keymap.scan[plane][scan].get(); }

// The code is stored as raw bytes in value, so it is copied out and not read through a cast
// pointer. The entry must exist and be a function entry.
uint32_t function_code(const KeyDefinition* d) {
    uint32_t code = 0;
    std::memcpy(&code, d->value, sizeof code);
    return code;
}

const char* kKeyboard = "[KEYBOARD TYPE]\nkeyboard is North_American\n";

TEST_F(KeymapFile, FilesEachFormWhereThePositionTableSays) {
    // Each line is a key position, a shift and a value. The shift is 0 for none, 2 for Shift, 4
    // for Ctrl, 8 for Alt and 16 for AltGr. Positions 31 to 37 are scans 0x1E to 0x24.
    file(std::string(kKeyboard) +
         "[VT220 KEYMAP]\n"
         "112 2 [PF5]\n"          // Shift+F1: scan 0x54 of the Shift plane
         "83 0 [Up]\n"            // Up: extended index 1 of the normal plane
         "75 8 \"alt ins\"\n"     // Alt lines are never extended: scan 0xA2
         "31 0 'q'\n"
         "32 0 '\\x41'\n"
         "33 0 0x1b\n"
         "34 0 0x\n"
         "35 0 \"a<esc>b<CR>\\\"\\x7e\\n\" trailing words\n"
         "36 0 [keypad 5  ]\n"
         "  ; an indented comment\n"
         "\t; a comment after a tab\n"
         "37 0 'x'\n"
         "37 0 'y'\n");
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    ASSERT_EQ(r.result, 0);
    // The message after << is evaluated only when the check fails, and then boxes has a first
    // element.
    EXPECT_TRUE(r.boxes.empty()) << r.boxes[0];

    const KeyDefinition* d = scan_entry(KEYMAP_SHIFT, 0x54);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, KEYDEF_FUNCTION);
    EXPECT_EQ(function_code(d), 15u);
    d = g_keymap.extended[KEYMAP_NORMAL][1].get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(function_code(d), 6u);
    d = scan_entry(KEYMAP_ALT, 0xA2);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(d->value), "alt ins");
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1E)->value[0], 'q');
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1F)->value[0], 'A');
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x20)->kind, KEYDEF_HEX);
    // The digits are kept as text without the 0x; they are turned into a byte when the key is
    // sent. A bare 0x is accepted and gives an empty string.
    EXPECT_STREQ(reinterpret_cast<const char*>(scan_entry(KEYMAP_NORMAL, 0x20)->value), "1b");
    EXPECT_STREQ(reinterpret_cast<const char*>(scan_entry(KEYMAP_NORMAL, 0x21)->value), "");
    // Names in angle brackets are matched in either case, and both they and the backslash escapes
    // are decoded at load time. What follows the closing quote is ignored.
    EXPECT_STREQ(reinterpret_cast<const char*>(scan_entry(KEYMAP_NORMAL, 0x22)->value), "a\x1b" "b\r\"~\n");
    // Case and trailing blanks inside the brackets do not matter. Keypad digits start at 48, so
    // keypad 5 is 53.
    EXPECT_EQ(function_code(scan_entry(KEYMAP_NORMAL, 0x23)), 53u);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x24)->value[0], 'y');   // the later line wins
}

TEST_F(KeymapFile, RefusedLinesNameTheirLine) {
    struct Case {
        const char* line;
        const char* why;
    } cases[] = {
        {"30 0 'a'", "Caps Lock cannot be redefined"},
        {"127 0 'a'", "a position with no row"},
        {"134 0 'a'", "position out of range"},
        {"2x 0 'a'", "position not all digits"},
        {"31 3 'a'", "no such shift"},
        {"31", "shift missing"},
        {"31 16 'a'", "AltGr with keyboard type 1"},
        {"31 0", "value missing"},
        {"31 0 x", "value of no form"},
        {"31 0 0x123", "three hexadecimal digits"},
        {"31 0 0xg", "not a hexadecimal digit"},
        {"31 0 01", "0 not followed by x"},
        {"31 0 \"\"", "an empty string"},
        {"31 0 \"abc", "no closing quote"},
        {"31 0 \"ab\\\"", "backslash just before the closing quote"},
        {"31 0 \"a\\qb\"", "an unknown escape"},
        {"31 0 'ab'", "two characters"},
        {"31 0 [Nowhere]", "an unknown function"},
        {"108 0 [Enter]", "keypad Enter has no scan entry"},
        {"83 4 [Up]", "Ctrl+Up has no extended index"},
    };
    // One connection per case: a connection asks about its first refused
    // line only. The case is line 5, after a line that is filed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        file(std::string(kKeyboard) + "[VT220 KEYMAP]\n32 0 'b'\n" + c.line + "\n");
        LoadRun r = run_load("[VT220 KEYMAP]\n");
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.boxes, (std::vector<std::string>{"Error: Syntax error at line 5."}));
        keymap_release();
    }
    std::string text = std::string(kKeyboard) + "[VT220 KEYMAP]\n";
    text += "31 0 \"" + std::string(83, 'x') + "\"\n";   // fits exactly
    text += "32 0 \"" + std::string(84, 'x') + "\"\n";   // one past the record
    file(text);
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{"Error: Syntax error at line 5."}));
    ASSERT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(scan_entry(KEYMAP_NORMAL, 0x1E)->value)), 83u);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1F), nullptr);
}

TEST_F(KeymapFile, StanzasOfOtherFamiliesAndHeadersThatAreNotWhole) {
    // Only VT100 stanzas, loaded for the vt220 row.
    file("[VT100 KEYMAP]\n31 0 'a'\n[KEYBOARD TYPE]\nk b North_American\n");
    // The keyboard type is present, so having no entries for this family gives a warning and not a
    // failed load. The next file lacks the keyboard stanza and fails with -2.
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0], "Warning: No keymap information.");
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);

    file("[VT100 KEYMAP]\n31 0 'a'\n");
    EXPECT_EQ(run_load("[VT220 KEYMAP]\n").result, -2);

    // Lower case is recognised; an indented header is not, nor is one
    // with a trailing blank.
    file(std::string(kKeyboard) + "[vt220 keymap]\n31 0 'a'\n  [VT220 KEYMAP]\n32 0 'b'\n[VT220 KEYMAP] \n33 0 'c'\n");
    r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.boxes.empty()) << r.boxes[0];
    // Position 31 follows the lower-case header and is filed. The other two headers are not
    // recognised, and the entry after each is not filed either.
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1F), nullptr);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x20), nullptr);

    // A sixth header after five recognised ones ends the load at once,
    // before the keyboard-type check.
    file("[VT220 KEYMAP]\n31 0 'a'\n[VT220 ATTRIB]\n[VT220 COLOR]\n[EOF]\n[VT220 KEYMAP]\n[unknown]\n32 0 'b'\n");
    // The five are KEYMAP, ATTRIB, COLOR, EOF and the second KEYMAP, so [unknown] is the sixth.
    // The file has no keyboard stanza, yet the result is 0, which shows that the check was not
    // reached.
    r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1F), nullptr);
}

TEST_F(KeymapFile, Vt100FamilyHasNoKeysPastPf4) {
    file(std::string(kKeyboard) + "[VT100 KEYMAP]\n31 0 [PF5]\n32 0 [Next]\n33 0 [PF4]\n");
    LoadRun r = run_load("[VT100 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{
                           "Error: Syntax error at line 4.",
                           "Warning: 1 more line with syntax errors skipped, the last at line 5. Hit any key.",
                       }));
    EXPECT_EQ(function_code(scan_entry(KEYMAP_NORMAL, 0x20)), 14u);
    EXPECT_EQ(keymapFamily, 0);
}

TEST_F(KeymapFile, KeyboardTypesConflictAndNationalPositions) {
    g_host.keyboardType = 7;   // German, as -k 7
    file("[KEYBOARD TYPE]\nkeyboard type British(166)\n[VT220 KEYMAP]\n42 0 'x'\n");
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    // The box is answered with y, and the type named in the file then replaces the one set
    // beforehand: British is 2.
    EXPECT_EQ(r.boxes, (std::vector<std::string>{"Conflict in coutry keyboard types in 2."}));
    EXPECT_EQ(g_host.keyboardType, 2);
    // Position 42 has a key only on national keyboards (British: 0x2B).
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x2B), nullptr);

    g_host.keyboardType = 7;
    file("[KEYBOARD TYPE]\nkeyboard type spanish\n[VT220 KEYMAP]\n31 0 'a'\n");
    EXPECT_EQ(run_load("[VT220 KEYMAP]\n").result, 0);
    EXPECT_EQ(g_host.keyboardType, 15);

    g_host.keyboardType = 7;
    file("[KEYBOARD TYPE]\nkeyboard type Klingon\n[VT220 KEYMAP]\n31 0 'a'\n");
    r = run_load("[VT220 KEYMAP]\n");
    // An unknown name ends the load even though the box was answered with y.
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.boxes.size(), 1u);

    // With keyboard type 1 the name is not applied.
    g_host.keyboardType = 1;
    file("[KEYBOARD TYPE]\nkeyboard type German\n[VT220 KEYMAP]\n31 0 'a'\n42 0 'x'\n");
    r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(g_host.keyboardType, 1);
    // The type stays 1, which has no key at position 42, so the line that was accepted for British
    // is refused here.
    EXPECT_EQ(r.boxes, (std::vector<std::string>{"Error: Syntax error at line 5."}));
}

TEST_F(KeymapFile, SwitchesAndColours) {
    file(std::string(kKeyboard) +
         "[VT220 KEYMAP]\n31 0 'a'\n"
         "[VT220 ATTRIB]\n"
         "WRAP = OFF\nENTER = CR\nBACKSPACE = BS\nprinterport = lpt2\nTERMNEGO = x\nWRAP\n"
         "[VT220 COLOR]\n"
         "FG = yellow\nBG = Blue\nUNDERLINE = red\nBOLD = GREEN\nFG = DARK GRAY\n");
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    // A line with an unknown switch, or with a switch and no value, is passed over without a box,
    // unlike a bad line in a keymap stanza.
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(g_host.autoWrap, 0);
    EXPECT_EQ(g_host.sendCrLf, 0);
    EXPECT_EQ(g_host.backspaceSendsDelete, 0);
    EXPECT_STREQ(g_host.printerName, "lpt2");
    // Colour names are matched in any case. Yellow is 14, and the later DARK GRAY line leaves it
    // in place.
    EXPECT_EQ(g_screen.colorFore, 14);
    EXPECT_EQ(g_screen.colorBack, 1);
    EXPECT_EQ(g_screen.colorUnderline, 4);
    EXPECT_EQ(g_screen.colorBold, 2);

    // The word between the switch and its value need not be an equals sign. This file also turns
    // the three switches the other way, so a value left from the first load cannot pass.
    file(std::string(kKeyboard) + "[VT220 KEYMAP]\n31 0 'a'\n[VT220 ATTRIB]\nWRAP x ON\nENTER x CRLF\nBACKSPACE x DELETE\n");
    run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(g_host.autoWrap, 1);
    EXPECT_EQ(g_host.sendCrLf, 1);
    EXPECT_EQ(g_host.backspaceSendsDelete, 1);
}

TEST_F(KeymapFile, CrLfAndUtf8FilesLoadLikeTheirLfCodePageForm) {
    // CP850: e-acute is 0x82, the pound sign 0x9C.
    file(std::string("[KEYBOARD TYPE]\r\nk b North_American\r\n[VT220 KEYMAP]\r\n") +
         "31 0 '\xC3\xA9'\r\n32 0 \"\xC2\xA3" "5\"\r\n33 0 '\x82'\r\n");
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.boxes.empty()) << r.boxes[0];
    ASSERT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1E)->value[0], 0x82);
    // The literal is split because 5 is a hexadecimal digit and would be read as part of the
    // escape.
    EXPECT_STREQ(reinterpret_cast<const char*>(scan_entry(KEYMAP_NORMAL, 0x1F)->value), "\x9C" "5");
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x20)->value[0], 0x82);   // a code page 850 line as it is
}

TEST_F(KeymapFile, FoundInTheEtcDirectoryOrNotAtAll) {
    std::ofstream(dir_ / "Mine.CFG") << kKeyboard << "[VT220 KEYMAP]\n31 0 'a'\n";
    setenv("ETC", dir_.c_str(), 1);
    // A bare name is looked for in the ETC directory, and the case of the file name does not
    // matter: mine.cfg finds Mine.CFG. A name that is not found and an empty name both give -1.
    std::snprintf(g_host.configFileName, sizeof g_host.configFileName, "mine.cfg");
    EXPECT_EQ(run_load("[VT220 KEYMAP]\n").result, 0);
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    std::snprintf(g_host.configFileName, sizeof g_host.configFileName, "absent.cfg");
    EXPECT_EQ(run_load("[VT220 KEYMAP]\n").result, -1);
    g_host.configFileName[0] = 0;
    EXPECT_EQ(run_load("[VT220 KEYMAP]\n").result, -1);
}

// A file of many bad lines is one question: after Y the rest are skipped
// and their count is told once, in the load that asked; later loads of the
// connection (an emulator start after a terminal-type change) are silent,
// and the next connection asks again.
TEST_F(KeymapFile, OneQuestionPerConnectionForRefusedLines) {
    std::string text = std::string(kKeyboard) + "[VT220 KEYMAP]\n";
    for (int i = 0; i < 300; ++i) text += "30 0 'a'\n";   // lines 4-303
    text += "31 0 'a'\n";
    file(text);
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{
                           "Error: Syntax error at line 4.",
                           "Warning: 299 more lines with syntax errors skipped, the last at line 303. Hit any key.",
                       }));
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);   // the good line after them

    r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.boxes.empty()) << r.boxes[0];
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);

    keymap_release();   // the connection ends
    r = run_load("[VT220 KEYMAP]\n");
    ASSERT_EQ(r.boxes.size(), 2u);
    EXPECT_EQ(r.boxes[0], "Error: Syntax error at line 4.");
}

// A physical line is one line however long: refused once (a 1 MiB line is
// one error, not one per piece), and the lines after it keep their numbers.
TEST_F(KeymapFile, OverlongLineIsOneLine) {
    file(std::string(kKeyboard) + "[VT220 KEYMAP]\n31 0 \"" + std::string(1 << 20, 'x') + "\"\n32 0 'b'\n" +
         "33 0 'c'" + std::string(141, ' ') + "; a comment past 149 characters\n34 0 @\n");
    LoadRun r = run_load("[VT220 KEYMAP]\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.boxes, (std::vector<std::string>{
                           "Error: Syntax error at line 4.",
                           "Warning: 1 more line with syntax errors skipped, the last at line 7. Hit any key.",
                       }));
    EXPECT_EQ(scan_entry(KEYMAP_NORMAL, 0x1E), nullptr);
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x1F), nullptr);
    EXPECT_NE(scan_entry(KEYMAP_NORMAL, 0x20), nullptr);
}

TEST_F(KeymapFile, LookupSendsWhatTheFileDefines) {
    file(std::string(kKeyboard) + "[VT220 KEYMAP]\n31 0 \"ls -l<CR>\"\n32 2 0x7f\n");
    ASSERT_EQ(run_load("[VT220 KEYMAP]\n").result, 0);
    // The lookup needs this flag as well as the entries, so the test sets it after the load.
    keymapLoaded = 1;
    KeyEvent a{};
    a.character = 'a';
    a.scan = 0x1E;
    a.status = KEY_STATUS_FINAL;
    // A result of 1 means that the lookup found an entry and sent it, so a handler has nothing
    // more to do for the key.
    EXPECT_EQ(keymap_lookup(&a), 1);
    KeyEvent s{};
    s.character = 'S';
    s.scan = 0x1F;
    // Selects the Shift plane, where the line with shift 2 was filed.
    s.shiftState = 0x0001;
    s.status = KEY_STATUS_FINAL;
    EXPECT_EQ(keymap_lookup(&s), 1);
    // Both lookups add to g_sent: <CR> became a single CR at load time, and the digits 7f one byte
    // when sent.
    EXPECT_EQ(g_sent, "ls -l\r\x7f");
}

}  // namespace
