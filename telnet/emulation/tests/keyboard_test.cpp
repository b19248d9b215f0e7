// Key events, as the key decoder delivers them, to the bytes the host
// receives: per handler (vt220, vt100, ansi) and per mode.
#include "telnet/emulation/tests/vt220_fixture.h"

#include <cstring>

namespace {

// kCtrl sets two bits together. kRightAlt counts as Alt or as AltGr depending on
// g_host.keyboardType, which KeymapEntriesComeFirst checks.
constexpr uint16_t kShift = 0x0002, kCtrl = 0x0004 | 0x0100, kCaps = 0x0040, kRightAlt = 0x0800;

// Builds a finished key event by hand, without the decoder; fields not set here stay zero.
KeyEvent key(uint8_t ch, uint8_t scan, uint16_t shift = 0) {
    KeyEvent e{};
    e.character = ch;
    e.scan = scan;
    e.status = KEY_STATUS_FINAL;
    e.shiftState = shift;
    return e;
}

// Named keys.
const KeyEvent kUp = key(0xE0, 0x48), kLeft = key(0xE0, 0x4B), kRight = key(0xE0, 0x4D), kDown = key(0xE0, 0x50);
const KeyEvent kHome = key(0xE0, 0x47), kPgUp = key(0xE0, 0x49), kEnd = key(0xE0, 0x4F), kPgDn = key(0xE0, 0x51);
const KeyEvent kIns = key(0xE0, 0x52), kDel = key(0xE0, 0x53);
// Keypad keys share their scan codes with the editing keys and differ only in the character: 0x47
// is Home with character 0xE0 and keypad 7 with character 0.
const KeyEvent kKp7 = key(0, 0x47), kKp5 = key(0, 0x4C), kKpDot = key(0, 0x53);
const KeyEvent kKpMinus = key('-', 0x4A), kKpPlus = key('+', 0x4E);
// For these two the marker moves to the scan code: keypad Enter is '\r' with scan 0xE0, the main
// Enter '\r' with scan 0x1C.
const KeyEvent kKpEnter = key('\r', 0xE0), kKpSlash = key('/', 0xE0);
const KeyEvent kEnter = key('\r', 0x1C), kSpace = key(' ', 0x39);
// Takes 1 to 12. The scan codes come in two ranges: F1 is 0x3B and F10 is 0x44, then F11 is 0x85
// and F12 is 0x86.
KeyEvent fkey(int n) { return key(0, static_cast<uint8_t>(n <= 10 ? 0x3A + n : 0x85 + n - 11)); }

// The tables fill this by position, so the order of the fields must not change.
struct KeyCase {
    const char* name;
    int row;              // EMU_VT220, EMU_VT100, EMU_ANSI
    std::string host;     // bytes from the host first (mode changes)
    KeyEvent event;
    std::string expected;
};

using Handler = int (*)(const KeyEvent*);

// A row that is neither ansi nor vt100 gets the vt220 handler.
Handler handler_for(int row) { return row == EMU_ANSI ? ansi_key : row == EMU_VT100 ? vt100_key : vt220_key; }

// Each case starts from a newly installed fixture, so modes set by one case do not reach the next.
// The optional setup changes host settings that the fixture would otherwise overwrite, so it has
// to run after the install.
void run(const std::vector<KeyCase>& cases, void (*setup)() = nullptr) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's bytes go through the row's own parser.
        vt220_fixture_install(c.row);
        // Before the host's bytes, so that they are parsed under the changed settings.
        if (setup) setup();
        feed(c.host);
        // g_sent itself is not cleared here; the comparison counts on the install leaving it empty
        // and on the mode changes adding nothing to it.
        g_sent_protocol.clear();
        handler_for(c.row)(&c.event);
        // EXPECT rather than ASSERT, so one failing case does not hide those after it.
        EXPECT_EQ(g_sent, c.expected);
    }
}

const std::string ESC = "\033";
const std::string CSI = "\033[";

// Covers the fixture's defaults first (numeric keypad, 7-bit controls, CR LF for Enter) and then
// the modes the host can switch. The same key can take three forms: cursor up is ESC [ A normally,
// ESC O A in application mode and ESC A in VT52 mode. With 8-bit controls, ESC [ shrinks to the
// single byte 9B and ESC O to 8F, but VT52 sequences keep their ESC.
TEST(Keyboard, Vt220Keys) {
    // Expected strings such as "\x9b" "A" are split because A is a hex digit and would be read as
    // part of the escape. In the character cases, 0xE0 with scan 0 is a letter, not the mark of an
    // editing key.
    run({
        {"letter", EMU_VT220, "", key('a', 0x1E), "a"},
        {"space", EMU_VT220, "", kSpace, " "},
        {"Enter sends CR LF (crlf on)", EMU_VT220, "", kEnter, "\r\n"},
        {"cursor up, VT200 mode", EMU_VT220, "", kUp, "\033[A"},
        {"cursor left/right/down", EMU_VT220, "", kLeft, "\033[D"},
        {"cursor right", EMU_VT220, "", kRight, "\033[C"},
        {"cursor down", EMU_VT220, "", kDown, "\033[B"},
        {"cursor up, application", EMU_VT220, CSI + "?1h", kUp, "\033OA"},
        {"cursor up, VT52 mode", EMU_VT220, CSI + "?2l", kUp, "\033A"},
        {"Home is Find", EMU_VT220, "", kHome, "\033[1~"},
        {"PgUp is Prior", EMU_VT220, "", kPgUp, "\033[5~"},
        {"End is Select", EMU_VT220, "", kEnd, "\033[4~"},
        {"PgDn is Next", EMU_VT220, "", kPgDn, "\033[6~"},
        {"Insert", EMU_VT220, "", kIns, "\033[2~"},
        {"Delete is Remove", EMU_VT220, "", kDel, "\033[3~"},
        {"F1 is PF1", EMU_VT220, "", fkey(1), "\033OP"},
        {"F5", EMU_VT220, "", fkey(5), "\033OT"},
        {"F6", EMU_VT220, "", fkey(6), "\033[17~"},
        {"F10", EMU_VT220, "", fkey(10), "\033[21~"},
        {"F11", EMU_VT220, "", fkey(11), "\033[35~"},
        {"F12", EMU_VT220, "", fkey(12), "\033[36~"},
        {"Shift+F1 is F11 (VT220)", EMU_VT220, "", key(0, 0x54, kShift), "\033[23~"},
        {"Shift+F10 is F20", EMU_VT220, "", key(0, 0x5D, kShift), "\033[34~"},
        {"Ctrl+F1", EMU_VT220, "", key(0, 0x5E, kCtrl), "\033Oa"},
        {"Alt+F1", EMU_VT220, "", key(0, 0x68), "\033OK"},
        {"Alt+Q", EMU_VT220, "", key(0, 0x10), "\033O\\"},
        {"Alt+1", EMU_VT220, "", key(0, 0x78), "\033O1"},
        {"Alt+F12", EMU_VT220, "", key(0, 0x8C), "\033[42~"},
        {"keypad 7, numeric", EMU_VT220, "", kKp7, "7"},
        {"keypad 5, numeric", EMU_VT220, "", kKp5, "5"},
        {"keypad 7, application", EMU_VT220, ESC + "=", kKp7, "\033Ow"},
        {"keypad dot, application", EMU_VT220, ESC + "=", kKpDot, "\033On"},
        {"keypad minus, numeric", EMU_VT220, "", kKpMinus, "-"},
        {"keypad minus, application", EMU_VT220, ESC + "=", kKpMinus, "\033Om"},
        {"keypad plus, application", EMU_VT220, ESC + "=", kKpPlus, "\033Ol"},
        {"keypad Enter, numeric, crlf on", EMU_VT220, "", kKpEnter, "\r\n"},
        {"keypad Enter, application", EMU_VT220, ESC + "=", kKpEnter, "\033OM"},
        {"keypad slash", EMU_VT220, ESC + "=", kKpSlash, "/"},
        {"8-bit controls: cursor", EMU_VT220, ESC + " G", kUp, "\x9b" "A"},
        {"8-bit controls: PF1", EMU_VT220, ESC + " G", fkey(1), "\x8f" "P"},
        {"8-bit controls: F6", EMU_VT220, CSI + "62;2\"p", fkey(6), "\x9b" "17~"},
        {"VT52 mode keeps 7-bit ESC sequences", EMU_VT220, ESC + " G" + CSI + "?2l", kUp, "\033A"},
        {"VT52 PF1", EMU_VT220, CSI + "?2l", fkey(1), "\033P"},
        {"VT52 keypad application", EMU_VT220, CSI + "?2l" + ESC + "=", kKp7, "\033?w"},
        {"typed e-acute goes out in Latin-1", EMU_VT220, "", key(0x82, 0x12), "\xe9"},
        {"national a-grave (0xE0, scan 0)", EMU_VT220, "", key(0xE0, 0), "\xd3"},
        {"pilcrow", EMU_VT220, "", key(0x14, 0), "\xb6"},
        {"section sign", EMU_VT220, "", key(0x15, 0), "\xa7"},
        {"Ctrl+T stays a control", EMU_VT220, "", key(0x14, 0x14, kCtrl), "\x14"},
        {"German national mode: 0x84 is {", EMU_VT220, CSI + "?42h" + ESC + "(K", key(0x84, 0x28), "{"},
        {"German national mode: { is unchanged", EMU_VT220, CSI + "?42h" + ESC + "(K", key('{', 0x1A), "{"},
    });
}

// Without the VT200 modes the editing keys act as the keypad keys that share their scan codes:
// Home sends 7, or ESC O w in application mode. The arrows still follow the cursor key mode.
TEST(Keyboard, Vt220OutsideVt200Mode) {
    // Both bits are cleared, since either one alone would still mean VT200 mode.
    auto leave_vt200 = [] { g_host.terminalModes &= ~(MODE_VT200_7BIT | MODE_VT200_8BIT); };
    run({
            {"Home, numeric keypad", EMU_VT220, "", kHome, "7"},
            {"PgDn, numeric keypad", EMU_VT220, "", kPgDn, "3"},
            {"Delete, numeric keypad", EMU_VT220, "", kDel, "."},
            {"Home, application keypad", EMU_VT220, ESC + "=", kHome, "\033Ow"},
            {"arrows come from the table", EMU_VT220, CSI + "?1h", kLeft, "\033OD"},
        },
        leave_vt200);
}

// With sendCrLf off, Enter and keypad Enter send a bare CR until the host sets new-line mode with
// CSI 20 h, which brings back CR LF. The ansi case first sends ESC >, because that row starts with
// the keypad in application mode, where keypad Enter would send ESC O M.
TEST(Keyboard, EnterAndNewLineMode) {
    auto crlf_off = [] { g_host.sendCrLf = 0; };
    run({
            {"Enter, crlf off", EMU_VT220, "", kEnter, "\r"},
            {"Enter, crlf off, new-line mode", EMU_VT220, CSI + "20h", kEnter, "\r\n"},
            {"keypad Enter, crlf off", EMU_VT220, "", kKpEnter, "\r"},
            {"keypad Enter, new-line mode", EMU_VT220, CSI + "20h", kKpEnter, "\r\n"},
            {"VT100 keypad Enter, crlf off", EMU_VT100, "", kKpEnter, "\r"},
            {"ANSI keypad Enter, numeric, crlf off", EMU_ANSI, ESC + ">", kKpEnter, "\r"},
        },
        crlf_off);
}

// In TRANSMIT-BINARY (RFC 856) the NVT line end does not apply: Enter is a
// bare CR, unless the host set new-line mode (its own request for CR LF).
TEST(Keyboard, EnterInBinaryTransmission) {
    // sendCrLf is left at the fixture's setting, which gives CR LF in Vt220Keys, so the bare CR
    // expected below can only come from binary mode.
    auto binary = [] { g_host.binaryOut = 1; };
    run({
            {"Enter, crlf on", EMU_VT220, "", kEnter, "\r"},
            {"Enter, new-line mode", EMU_VT220, CSI + "20h", kEnter, "\r\n"},
            {"keypad Enter, numeric", EMU_VT220, "", kKpEnter, "\r"},
            {"keypad Enter, new-line mode", EMU_VT220, CSI + "20h", kKpEnter, "\r\n"},
            {"VT100 Enter", EMU_VT100, "", kEnter, "\r"},
            {"ANSI Enter", EMU_ANSI, "", kEnter, "\r"},
        },
        binary);
    // The same rule checked by another route: function code 1 goes through send_function_key and
    // not through a key handler, and has to give the same line end as the Enter key.
    for (const bool newline : {false, true}) {
        SCOPED_TRACE(newline ? "[Enter], new-line mode" : "[Enter]");
        vt220_fixture_install();
        if (newline) feed(CSI + "20h");
        g_host.binaryOut = 1;
        send_function_key(1);
        EXPECT_EQ(g_sent, newline ? "\r\n" : "\r");
    }
}

// Holds what sets the ansi row apart from vt220: the keypad starts in application mode, code page
// bytes such as 0x82 go out untranslated, and a request for 8-bit controls has no effect on the
// cursor keys.
TEST(Keyboard, AnsiKeys) {
    run({
        {"keypad starts in application mode", EMU_ANSI, "", kKp7, "\033Ow"},
        {"keypad 7 after ESC >", EMU_ANSI, ESC + ">", kKp7, "7"},
        {"cursor up", EMU_ANSI, "", kUp, "\033[A"},
        {"cursor up, application", EMU_ANSI, CSI + "?1h", kUp, "\033OA"},
        {"Shift+F3", EMU_ANSI, "", key(0, 0x56, kShift), "\033[26~"},
        {"Shift+F4", EMU_ANSI, "", key(0, 0x57, kShift), "\033[27~"},
        {"keypad Enter, application", EMU_ANSI, "", kKpEnter, "\033OM"},
        {"pilcrow", EMU_ANSI, "", key(0x14, 0), "\xb6"},
        {"code page bytes go out unchanged", EMU_ANSI, "", key(0x82, 0x12), "\x82"},
        {"no 8-bit controls in the ansi row", EMU_ANSI, ESC + " G", kUp, "\033[A"},
        {"F1", EMU_ANSI, "", fkey(1), "\033OP"},
    });
}

// Keys this row lacks must send nothing at all, rather than fall back to the vt220 sequence: F6,
// F11 and Shift+F1 always, and Home once in VT52 mode. Of the characters above ASCII, the pound
// sign becomes # and e-acute is dropped, while control bytes still pass.
TEST(Keyboard, Vt100Keys) {
    run({
        {"cursor up", EMU_VT100, "", kUp, "\033[A"},
        {"cursor up, application", EMU_VT100, CSI + "?1h", kUp, "\033OA"},
        {"cursor up, VT52 mode", EMU_VT100, CSI + "?2l", kUp, "\033A"},
        {"F1", EMU_VT100, "", fkey(1), "\033OP"},
        {"F1, VT52 mode", EMU_VT100, CSI + "?2l", fkey(1), "\033P"},
        {"F6 does not exist", EMU_VT100, "", fkey(6), ""},
        {"Shift+F1 does not exist", EMU_VT100, "", key(0, 0x54, kShift), ""},
        {"F11 does not exist", EMU_VT100, "", fkey(11), ""},
        {"Home is Find", EMU_VT100, "", kHome, "\033[1~"},
        {"Delete is Remove", EMU_VT100, "", kDel, "\033[3~"},
        {"editing keys are absent in VT52 mode", EMU_VT100, CSI + "?2l", kHome, ""},
        {"keypad Enter, application", EMU_VT100, ESC + "=", kKpEnter, "\033OM"},
        {"keypad Enter, VT52 application", EMU_VT100, CSI + "?2l" + ESC + "=", kKpEnter, "\033?M"},
        {"pound sign sends #", EMU_VT100, "", key(0x9C, 0x2B), "#"},
        {"e-acute sends nothing", EMU_VT100, "", key(0x82, 0x12), ""},
        {"control bytes pass", EMU_VT100, "", key(0x14, 0x14, kCtrl), "\x14"},
    });
}

// Strings loaded by the host replace a function key's own sequence only while Caps Lock is on.
// Keys without a string, and ordinary letters, behave as usual either way.
TEST(Keyboard, UserDefinedKeysWithCapsLock) {
    // Installed once and not per case, because the definitions have to last through the loop; that
    // is why g_sent is cleared by hand there.
    vt220_fixture_install();
    // Each entry is a key number, a slash and the string in hex. The numbers match the keys'
    // normal sequences: 17 is F6 (ESC [ 17~) and gets 0D 41, CR and A; 23 is F11 and gets 42 42,
    // BB.
    feed("\033P1;1|17/0D41;23/4242\033\\");
    const struct {
        KeyEvent event;
        std::string expected;
    } cases[] = {
        {key(0, 0x40, kCaps), "\r" "A"},                 // F6 defined
        {key(0, 0x40), "\033[17~"},                      // Caps Lock off
        {key(0, 0x54, kCaps | kShift), "BB"},             // F11 (Shift+F1)
        {key(0, 0x41, kCaps), "\033[18~"},               // F7 has no string
        {key('a', 0x1E, kCaps), "a"},
    };
    for (const auto& c : cases) {
        g_sent.clear();
        vt220_key(&c.event);
        EXPECT_EQ(g_sent, c.expected);
    }
}

// Puts one entry into the key map, in the plain or the extended table of the given plane. The
// table takes over the object, so the returned pointer is only for looking at it and ends with the
// entry.
KeyDefinition* define(int plane, bool extended, int index, uint16_t kind, const void* value, size_t size) {
    auto d = std::make_unique<KeyDefinition>();
    d->kind = kind;
    // The bytes are copied, so the caller's value may be a local variable. The size must fit into
    // the value field; for text it includes the closing zero, as in "1b" with size 3.
    std::memcpy(d->value, value, size);
    // Taken before the move, which leaves d empty.
    KeyDefinition* raw = d.get();
    (extended ? g_keymap.extended[plane][index] : g_keymap.scan[plane][index]) = std::move(d);
    return raw;
}

// A key map entry wins over the handler's own table. The letter key with scan 0x1E gets a
// different kind of entry in each shift plane, so a single key shows both the choice of plane and
// the handling of each kind.
TEST(Keyboard, KeymapEntriesComeFirst) {
    vt220_fixture_install();
    // Function codes as send_function_key takes them: 48 to 57 are keypad 0 to 9, so 51 is keypad
    // 3, and 11 is PF1.
    const uint32_t right = 5, pf1 = 11, keypad3 = 51;
    define(KEYMAP_NORMAL, false, 0x1E, KEYDEF_CHAR, "\x82", 1);      // a -> e-acute
    define(KEYMAP_SHIFT, false, 0x1E, KEYDEF_HEX, "1b", 3);           // Shift+a -> ESC
    define(KEYMAP_CTRL, false, 0x1E, KEYDEF_STRING, "ab\x82", 4);     // Ctrl+a -> string
    // Function entries hold the code as a 32-bit number, hence the size of 4.
    define(KEYMAP_ALT, false, 0x1E, KEYDEF_FUNCTION, &right, 4);      // Alt+a -> [Right]
    define(KEYMAP_ALTGR, false, 0x1E, KEYDEF_FUNCTION, &pf1, 4);      // AltGr+a -> [PF1]
    define(KEYMAP_NORMAL, true, keymap_extended_index(0x48), KEYDEF_FUNCTION, &keypad3, 4);  // Up
    define(KEYMAP_NORMAL, true, keymap_extended_index(0xE0), KEYDEF_CHAR, "*", 1);          // keypad /
    define(KEYMAP_NORMAL, false, 0x1F, 99, "x", 1);                   // unknown kind: not performed
    const struct {
        const char* name;
        KeyEvent event;
        std::string expected;
    } cases[] = {
        {"kind 2 translates e-acute", key('a', 0x1E), "\xe9"},
        {"kind 1 hex digits", key('A', 0x1E, kShift), "\x1b"},
        {"kind 3 string", key(1, 0x1E, kCtrl), "ab\xe9"},
        {"kind 4 [Right]", key(0, 0x1E, 0x0200), "\033[C"},
        {"right Alt on keyboard 1 is Alt", key(0, 0x1E, kRightAlt), "\033[C"},
        {"extended Up -> [Keypad 3] numeric", kUp, "3"},
        {"keypad slash is extended key 0xE0", kKpSlash, "*"},
        {"unknown kind falls through", key('s', 0x1F), "s"},
    };
    // The handlers ask the tables only while this flag is set.
    keymapLoaded = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_sent.clear();
        vt220_key(&c.event);
        EXPECT_EQ(g_sent, c.expected);
    }
    // The same right Alt bit now selects the AltGr plane, so the key sends PF1 instead of [Right].
    g_host.keyboardType = 7;  // right Alt is AltGr elsewhere
    g_sent.clear();
    // One key goes through each of the three handlers without clearing g_sent, so the expected
    // string is their output joined together: E9 from ansi, ESC from vt100 and ESC O P from vt220.
    // The ansi row translates a mapped character even though it leaves typed ones alone.
    ansi_key(&cases[0].event);
    vt100_key(&cases[1].event);
    KeyEvent altgr = key(0, 0x1E, kRightAlt);
    vt220_key(&altgr);
    EXPECT_EQ(g_sent, "\xe9\x1b\033OP");
    // Back to the type the cases above ran with, since g_host is global.
    g_host.keyboardType = 1;
    // Without the loaded flag the tables are not asked.
    keymapLoaded = 0;
    // The entry for this key is still in the table, so getting a plain "a" shows that the flag
    // decides and not an empty table.
    g_sent.clear();
    KeyEvent a = key('a', 0x1E);
    vt220_key(&a);
    EXPECT_EQ(g_sent, "a");
    keymap_release();
    // Releasing must also remove the entries, not just stop their use.
    EXPECT_EQ(g_keymap.scan[KEYMAP_NORMAL][0x1E], nullptr);
}

// Runs send_function_key directly, without a key event. Keypad codes 48 to 61 depend on the
// application mode: 48 sends 0 or ESC O p. Code 59, keypad Enter, sends a bare CR where code 1
// sends CR LF. Codes 31 and 62 have no key behind them and must send nothing.
TEST(Keyboard, FunctionCodes) {
    const struct {
        uint32_t code;
        bool application;  // keypad application mode
        std::string expected;
    } cases[] = {
        {1, false, "\r\n"}, {2, false, "\n"}, {3, false, "\t"},
        {4, false, "\033[D"}, {5, false, "\033[C"}, {6, false, "\033[A"}, {7, false, "\033[B"},
        {8, false, "\033[1~"}, {9, false, "\033[2~"}, {10, false, "\033[3~"},
        {11, false, "\033OP"}, {15, false, "\033OT"}, {16, false, "\033[17~"}, {21, false, "\033[23~"},
        {30, false, "\033[34~"}, {33, false, "\033[6~"}, {34, false, "\033[5~"},
        {48, false, "0"}, {57, false, "9"}, {48, true, "\033Op"}, {57, true, "\033Oy"},
        {58, false, ","}, {58, true, "\033Ol"}, {59, false, "\r"}, {59, true, "\033OM"},
        {60, false, "."}, {60, true, "\033On"}, {61, false, "-"}, {61, true, "\033Om"},
        {31, false, ""}, {62, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        vt220_fixture_install();
        if (c.application) feed("\033=");
        send_function_key(c.code);
        EXPECT_EQ(g_sent, c.expected);
    }
    vt220_fixture_install();
    // Cursor application and new-line mode apply to function codes as well: code 6 becomes ESC O
    // A, and code 59 now ends in CR LF. Both outputs collect in g_sent.
    feed("\033[?1h\033[20h");
    send_function_key(6);
    send_function_key(59);
    EXPECT_EQ(g_sent, "\033OA\r\n");
}

}  // namespace

#include "platform/key_decode.h"

namespace {

// From the bytes the user's terminal sends, through the platform's key
// decoder, to the bytes the host receives.
TEST(Keyboard, TerminalInputToHost) {
    // The typed bytes and the expected bytes may look alike but are separate encodings: the first
    // is what the user's terminal sends, the second what the emulated one would.
    struct Case {
        const char* name;
        int row;
        std::string host;   // mode changes from the host first
        std::string typed;  // bytes from the user's terminal
        std::string expected;
    };
    // Plain keys are translated to the row's own sequences, so Shift+F1 arrives as ESC [ 1;2P and
    // leaves as ESC [ 23~. Cursor and editing keys with a modifier keep their parameters, with
    // only the introducer changing under 8-bit controls. VT52 mode has no room for parameters, so
    // Ctrl-Left goes out as plain ESC D.
    const std::vector<Case> cases = {
        {"Up", EMU_VT220, "", "\033[A", "\033[A"},
        {"Up, cursor application", EMU_VT220, "\033[?1h", "\033[A", "\033OA"},
        {"Up, VT52", EMU_VT220, "\033[?2l", "\033[A", "\033A"},
        {"Up, SS3 form from the terminal", EMU_VT220, "", "\033OA", "\033[A"},
        {"F1", EMU_VT220, "", "\033OP", "\033OP"},
        {"F6", EMU_VT220, "", "\033[17~", "\033[17~"},
        {"Shift+F1 is F11", EMU_VT220, "", "\033[1;2P", "\033[23~"},
        {"PgUp", EMU_VT220, "", "\033[5~", "\033[5~"},
        {"Delete", EMU_VT220, "", "\033[3~", "\033[3~"},
        {"Enter, crlf on", EMU_VT220, "", "\r", "\r\n"},
        {"e-acute in UTF-8 goes out in Latin-1", EMU_VT220, "", "\xc3\xa9", "\xe9"},
        {"8-bit controls", EMU_VT220, "\033 G", "\033[B", "\x9b" "B"},
        {"ansi F1", EMU_ANSI, "", "\033OP", "\033OP"},
        {"ansi Shift+F4", EMU_ANSI, "", "\033[1;2S", "\033[27~"},
        {"vt100 Home", EMU_VT100, "", "\033[H", "\033[1~"},
        {"vt100 e-acute sends nothing", EMU_VT100, "", "\xc3\xa9", ""},
        // Keys the PC tables lack, in the forms Linux applications read.
        {"Ctrl-Left", EMU_VT220, "", "\033[1;5D", "\033[1;5D"},
        {"Ctrl-Right, ansi", EMU_ANSI, "", "\033[1;5C", "\033[1;5C"},
        {"Ctrl-Right, vt100", EMU_VT100, "", "\033[1;5C", "\033[1;5C"},
        {"Shift-Up", EMU_VT220, "", "\033[1;2A", "\033[1;2A"},
        {"Alt-Down", EMU_VT220, "", "\033[1;3B", "\033[1;3B"},
        {"Ctrl-Shift-Left", EMU_VT220, "", "\033[1;6D", "\033[1;6D"},
        {"Ctrl-Home", EMU_VT220, "", "\033[1;5H", "\033[1;5H"},
        {"Shift-End", EMU_ANSI, "", "\033[1;2F", "\033[1;2F"},
        {"Ctrl-Delete", EMU_VT220, "", "\033[3;5~", "\033[3;5~"},
        {"Shift-PgUp", EMU_VT220, "", "\033[5;2~", "\033[5;2~"},
        {"Ctrl-Left, 8-bit controls", EMU_VT220, "\033 G", "\033[1;5D", "\x9b" "1;5D"},
        {"Ctrl-Left, VT52 mode: plain", EMU_VT220, "\033[?2l", "\033[1;5D", "\033D"},
        {"Alt-x, VT52 mode", EMU_VT220, "\033[?2l", "\033x", "\033x"},
        {"Shift-Tab", EMU_VT220, "", "\033[Z", "\033[Z"},
        {"Shift-Tab, ansi", EMU_ANSI, "", "\033[Z", "\033[Z"},
        {"Alt-x", EMU_VT220, "", "\033x", "\033x"},
        {"Alt-X", EMU_VT220, "", "\033X", "\033X"},
        {"Alt-x, ansi", EMU_ANSI, "", "\033x", "\033x"},
        {"Alt-x, vt100", EMU_VT100, "", "\033x", "\033x"},
        {"Alt-1", EMU_VT220, "", "\033" "1", "\033" "1"},
        {"Alt-.", EMU_VT220, "", "\033.", "\033."},
        {"Alt-Ctrl-A", EMU_VT220, "", "\033\001", "\033\001"},
        {"Alt-Backspace", EMU_VT220, "", "\033\177", "\033\177"},
        {"Backspace key reaches the emulator as itself", EMU_VT220, "", "\177", "\b"},
        {"Ctrl-H", EMU_VT220, "", "\b", "\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vt100 cases are set up with the vt220 fixture; only the key handler below is the
        // vt100 one.
        vt220_fixture_install(c.row == EMU_ANSI ? EMU_ANSI : EMU_VT220);
        feed(c.host);
        // A new decoder for each case, so that an unfinished sequence cannot run into the next
        // one.
        ntk::KeyDecoder d;
        ntk::key_decoder_reset(d);
        // The sink has no captures, and a lambda can use a static variable without capturing it.
        // The value is assigned on its own line because a static initialiser would run only for
        // the first case.
        static Handler handler;
        handler = handler_for(c.row);
        auto sink = [](const KeyEvent& key, void*) { handler(&key); };
        ntk::key_decode_feed(d, reinterpret_cast<const uint8_t*>(c.typed.data()), c.typed.size(), sink, nullptr);
        // Ends the input, so that anything the decoder still holds reaches the handler before the
        // comparison.
        ntk::key_decoder_flush(d, sink, nullptr);
        EXPECT_EQ(g_sent, c.expected);
    }
}

}  // namespace

namespace {

// UTF-8 host mode: typed characters of the code page go out as UTF-8 on
// every row, national replacement mode or not; ASCII is unchanged.
TEST(Keyboard, TypedCharactersGoOutAsUtf8InUtf8HostMode) {
    // The code page byte is mapped to Unicode and then encoded: 0x82 is U+00E9 and goes out as C3
    // A9, and 0xC4 is U+2500 and goes out as E2 94 80. This overrides the rows' own rules, so
    // vt100 now sends the e-acute it otherwise drops, and the German set no longer turns 0x84 into
    // a brace.
    run({
        {"e-acute", EMU_VT220, "", key(0x82, 0x12), "\xc3\xa9"},
        {"e-acute, ansi", EMU_ANSI, "", key(0x82, 0x12), "\xc3\xa9"},
        {"e-acute, vt100", EMU_VT100, "", key(0x82, 0x12), "\xc3\xa9"},
        {"pound, vt100", EMU_VT100, "", key(0x9C, 0x2B), "\xc2\xa3"},
        {"pilcrow", EMU_VT220, "", key(0x14, 0), "\xc2\xb6"},
        {"Ctrl+T stays a control", EMU_VT220, "", key(0x14, 0x14, kCtrl), "\x14"},
        {"German national mode: 0x84 is a-diaeresis", EMU_VT220, CSI + "?42h" + ESC + "(K", key(0x84, 0x28),
         "\xc3\xa4"},
        {"box glyph", EMU_VT220, "", key(0xC4, 0), "\xe2\x94\x80"},
        {"ASCII", EMU_VT220, "", key('a', 0x1E), "a"},
    }, [] { g_host.utf8Host = 1; });
    // g_host outlives the test, so the mode is switched off again for whatever runs next.
    g_host.utf8Host = 0;
}

}  // namespace
