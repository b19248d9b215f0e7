// The keyboard handlers of the vt220, vt100 and ansi rows and the function
// codes of the keymap file. Keys go to the host as user data (echoed
// locally when local echo is on).
#include "telnet/emulation/keyboard.h"

#include "telnet/emulation/charsets.h"
#include "telnet/emulation/vt220.h"
#include "telnet/emulation/host.h"

#include <cstdio>
#include <cstring>

namespace {

enum class Row { Vt220, Vt100, Ansi };

constexpr uint16_t kShiftCtrl = 0x0004 | 0x0100 | 0x0400;
constexpr uint16_t kCapsLock = 0x0040;

// Scan codes of the cursor and editing block.
enum : uint8_t {
    SC_HOME = 0x47, SC_UP = 0x48, SC_PGUP = 0x49, SC_LEFT = 0x4B, SC_RIGHT = 0x4D,
    SC_END = 0x4F, SC_DOWN = 0x50, SC_PGDN = 0x51, SC_INSERT = 0x52, SC_DELETE = 0x53,
};

// The result says whether there was anything to send, not what the session's send returned. An
// empty key string therefore gives 0, which callers pass on as "nothing sent".
int send_bytes(const void* bytes, size_t n) {
    if (n == 0) return 0;
    emu_host().send(static_cast<const uint8_t*>(bytes), static_cast<int>(n), HOST_SEND_USER);
    return 1;
}

int send_byte(uint8_t b) { return send_bytes(&b, 1); }

// UTF-8 host mode: a typed character of the console code page goes out as
// UTF-8, whatever the row.
int send_utf8(uint8_t ch) {
    uint8_t out[4];
    return send_bytes(out, utf8_from_console(ch, emu_console_codepage(), out));
}

// With 8-bit controls selected, ESC [ and ESC O go out as CSI and SS3.
int send_key_string(std::string_view s, bool c1) {
    if (c1 && s.size() >= 2 && s[0] == '\033' && (s[1] == '[' || s[1] == 'O')) {
        uint8_t out[16];
        // Adding 0x40 turns the second byte of the pair into its 8-bit control: '[' 0x5B becomes
        // 0x9B (CSI), 'O' 0x4F becomes 0x8F (SS3). ESC [ 1 7 ~ thus goes out as 9B 31 37 7E, one
        // byte shorter.
        out[0] = static_cast<uint8_t>(s[1] + 0x40);
        // At most 15 bytes follow the control byte, which keeps the copy inside out; a longer
        // string would be cut.
        const size_t rest = s.size() - 2 < sizeof out - 1 ? s.size() - 2 : sizeof out - 1;
        std::memcpy(out + 1, s.data() + 2, rest);
        return send_bytes(out, rest + 1);
    }
    return send_bytes(s.data(), s.size());
}

bool newline_mode() { return emu_host().terminalModes & MODE_NEWLINE; }

int send_enter(bool allowCrLf) { return send_line_end(allowCrLf); }

// The Enter key: CR LF while the crlf switch (or the host's newline mode)
// asks for it.
bool enter_crlf() { return newline_mode() || emu_host().sendCrLf; }

// The result is added to KT_CURSOR or KT_CURSOR_APP, so this order (up, left, right, down) must
// stay the order of the arrow entries in the key tables.
int arrow_index(uint8_t scan) {
    switch (scan) {
    case SC_UP: return 0;
    case SC_LEFT: return 1;
    case SC_RIGHT: return 2;
    case SC_DOWN: return 3;
    default: return -1;
    }
}

// The order is shared by the KT_EDIT entries of the key tables and by kNumeric in
// cursor_block_key; change all of them together.
int edit_index(uint8_t scan) {
    switch (scan) {
    case SC_HOME: return 0;
    case SC_PGUP: return 1;
    case SC_END: return 2;
    case SC_PGDN: return 3;
    case SC_INSERT: return 4;
    case SC_DELETE: return 5;
    default: return -1;
    }
}

// VT52 mode is tested before the vt220/vt100 choice, so both rows then use the same table. The
// ansi row ignores that mode.
const KeyTable& table_for(Row row) {
    if (row == Row::Ansi) return key_table_ansi;
    if (emu_host().terminalModes & MODE_VT52) return key_table_vt52;
    return row == Row::Vt220 ? key_table_vt220 : key_table_vt100;
}

// Caps Lock + F6-F10 / Shift+F1-F10 (F11-F20) send a DECUDK string.
int send_user_key(uint8_t scan) {
    int key = -1;
    // Keys 0-4 are the Caps Lock forms and 5-14 the shifted ones: scan 0x42 gives key 2, scan 0x54
    // gives key 5.
    if (scan >= 0x40 && scan <= 0x44) key = scan - 0x40;
    else if (scan >= 0x54 && scan <= 0x5D) key = scan - 0x54 + 5;
    if (key < 0) return 0;
    const UdkKey& k = g_vt220.udkKeys[key];
    // An undefined key, or one whose string would run past the used part of the buffer, returns 0.
    // handle_key then treats the key as an ordinary function key.
    if (k.length == 0 || k.offset + k.length > g_vt220.udkUsed) return 0;
    return send_bytes(g_vt220.udkBuffer + k.offset, k.length);
}

// Keys without a character: function keys and the keypad.
int no_character_key(const KeyTable& T, uint8_t character, uint8_t s, bool c1) {
    const bool numeric = emu_host().terminalModes & MODE_KEYPAD_NUMERIC;
    if (s == 0xE0) {
        if (character != '\r') return send_byte('/');
        if (!numeric) return send_key_string(T[KT_KEYPAD_ENTER], c1);
        return send_enter(enter_crlf());
    }
    if (s > 0xAF) return 0;
    if (!numeric) return send_key_string(T[s], c1);
    switch (s) {
    case 0xAE: return send_key_string(T[KT_KEYPAD_MINUS], c1);
    case 0xAF: return send_key_string(T[KT_KEYPAD_ENTER], c1);
    case 0x4A: return send_byte('-');
    case 0x4E: return send_byte('+');
    default: break;
    }
    static constexpr struct { uint8_t scan; char ch; } kKeypad[] = {
        {0x47, '7'}, {0x48, '8'}, {0x49, '9'}, {0x4B, '4'}, {0x4C, '5'}, {0x4D, '6'},
        {0x4F, '1'}, {0x50, '2'}, {0x51, '3'}, {0x52, '0'}, {0x53, '.'},
    };
    for (const auto& k : kKeypad)
        if (k.scan == s) return send_byte(static_cast<uint8_t>(k.ch));
    return send_key_string(T[s], c1);
}

// arrow must be 0-3 as returned by arrow_index; callers rule out -1 first. Cursor application mode
// only switches to the other group of four strings.
int arrow_from_table(const KeyTable& T, int arrow, bool c1) {
    const int base = (emu_host().terminalModes & MODE_CURSOR_APP) ? KT_CURSOR_APP : KT_CURSOR;
    return send_key_string(T[base + arrow], c1);
}

// The grey cursor and editing block (character 0xE0).
int cursor_block_key(Row row, const KeyTable& T, uint8_t s, bool c1) {
    const int arrow = arrow_index(s);
    const uint32_t modes = emu_host().terminalModes;
    if (row == Row::Ansi) {
        if (arrow >= 0) return arrow_from_table(T, arrow, c1);
        return s > 0xAF ? 0 : send_key_string(T[s], c1);
    }
    if (row == Row::Vt100) {
        if (arrow >= 0) return arrow_from_table(T, arrow, c1);
        const int edit = edit_index(s);
        if (edit >= 0) return send_key_string(T[KT_EDIT + edit], c1);
        return s > 0xAF ? 0 : send_key_string(T[s], c1);
    }
    // Only the vt220 row gets this far. Scan code 0 means that 0xE0 is a typed character and not
    // the marker of a cursor key.
    if (s == 0) {
        // 0xE0 typed on a national keyboard (a-grave in code page 850).
        if (emu_host().utf8Host) return send_utf8(0xE0);
        uint8_t b = 0xE0;
        // A zero entry in the national table means no replacement, so the byte goes out unchanged.
        if (!emu_host().noTranslation && g_vt220.nrcKeyboardTable && g_vt220.nrcKeyboardTable[b])
            b = g_vt220.nrcKeyboardTable[b];
        return send_byte(b);
    }
    // VT52 mode has its own cursor keys even while VT200 mode is recorded.
    if (vt220_vt200_mode() && !(modes & MODE_VT52)) {
        const int edit = edit_index(s);
        if (edit >= 0) return send_key_string(key_table_vt220[KT_EDIT + edit], c1);
        if (arrow >= 0) return arrow_from_table(key_table_vt220, arrow, c1);
        return 0;
    }
    if (arrow >= 0) return arrow_from_table(T, arrow, c1);
    if (s > 0xAF) return 0;
    // Outside VT200 mode the editing block acts like the keypad: table strings in application
    // mode, the digits printed on the keypad in numeric mode.
    if (!(modes & MODE_KEYPAD_NUMERIC)) return send_key_string(T[s], c1);
    // Indexed by edit_index: Home 7, Page Up 9, End 1, Page Down 3, Insert 0, Delete '.'.
    static constexpr char kNumeric[] = {'7', '9', '1', '3', '0', '.'};
    const int edit = edit_index(s);
    if (edit >= 0) return send_byte(static_cast<uint8_t>(kNumeric[edit]));
    return send_key_string(T[s], c1);
}

int character_key(Row row, uint8_t ch, uint16_t shiftState) {
    const bool ctrl = shiftState & kShiftCtrl;
    // 0x14 and 0x15 are also the codes of Ctrl-T and Ctrl-U. With Ctrl held they must stay control
    // bytes, so they count as characters to convert only without it; latin makes the same
    // distinction.
    if (emu_host().utf8Host && (ch >= 0x80 || (!ctrl && (ch == 0x14 || ch == 0x15)))) return send_utf8(ch);
    // Code page 437 pilcrow and section sign go out as their Latin-1 codes.
    auto latin = [&](uint8_t c) -> uint8_t {
        if (!ctrl && c == 0x14) return 0xB6;
        if (!ctrl && c == 0x15) return 0xA7;
        return c;
    };
    switch (row) {
    case Row::Ansi:
        return send_byte(latin(ch));
    case Row::Vt220:
        if (ch < 0x80) return send_byte(emu_host().noTranslation ? ch : latin(ch));
        if (!emu_host().noTranslation && g_vt220.nrcKeyboardTable && g_vt220.nrcKeyboardTable[ch])
            ch = g_vt220.nrcKeyboardTable[ch];
        return send_byte(ch);
    case Row::Vt100:
        if (ch < 0x80) return send_byte(ch);
        // This row sends 7-bit codes only. The pound sign of code pages 437 and 850 becomes '#',
        // and other codes from 0x80 up are dropped with result 0.
        if (ch == 0x9C) return send_byte('#');
        return 0;
    }
    return 0;
}

// Keys the PC tables leave out, sent the way Linux applications read them
// from any terminal (xterm's forms): modified cursor and editing keys as
// CSI 1;m A or CSI n;m ~ (m = 1 + Shift 1 + Alt 2 + Ctrl 4), Shift-Tab as
// CBT (CSI Z), and Alt with a character key as ESC and the character.
constexpr uint16_t kShiftAny = 0x0001 | 0x0002;
constexpr uint16_t kAltAny = 0x0008 | 0x0200 | 0x0800;

// Any of the three scan codes identifies the key, and the ctrl and alt ones imply their modifier
// even if the shift state lacks it. number is read only when final is '~'.
struct CursorKeyForm {
    uint8_t plain, ctrl, alt;  // scan codes of the three forms
    char final;                // final byte; '~' takes the number
    uint8_t number;
};
constexpr CursorKeyForm kCursorKeys[] = {
    {SC_UP, 0x8D, 0x98, 'A', 1},     {SC_DOWN, 0x91, 0xA0, 'B', 1},  {SC_RIGHT, 0x74, 0x9D, 'C', 1},
    {SC_LEFT, 0x73, 0x9B, 'D', 1},   {SC_HOME, 0x77, 0x97, 'H', 1},  {SC_END, 0x75, 0x9F, 'F', 1},
    {SC_PGUP, 0x84, 0x99, '~', 5},   {SC_PGDN, 0x76, 0xA1, '~', 6},  {SC_INSERT, 0x92, 0xA2, '~', 2},
    {SC_DELETE, 0x93, 0xA3, '~', 3},
};

// US layout: the character of a scan code, plain and shifted.
constexpr std::string_view kRow1 = "qwertyuiop[]", kRow1S = "QWERTYUIOP{}";   // 0x10
constexpr std::string_view kRow2 = "asdfghjkl;'`", kRow2S = "ASDFGHJKL:\"~";  // 0x1E
constexpr std::string_view kRow3 = "\\zxcvbnm,./", kRow3S = "|ZXCVBNM<>?";   // 0x2B
constexpr std::string_view kDigits = "1234567890-=", kDigitsS = "!@#$%^&*()_+";  // 0x78 (Alt forms)

char layout_char(uint8_t scan, bool shift) {
    auto pick = [&](std::string_view plain, std::string_view shifted, uint8_t first) -> char {
        // The index is checked against the plain string alone, so each shifted string must be at
        // least as long as its partner. Scan 0x2C in the third row gives index 1: 'z', or 'Z' with
        // shift.
        const size_t i = static_cast<size_t>(scan - first);
        return i < plain.size() ? (shift ? shifted[i] : plain[i]) : 0;
    };
    if (scan >= 0x10 && scan < 0x1C) return pick(kRow1, kRow1S, 0x10);
    if (scan >= 0x1E && scan < 0x2A) return pick(kRow2, kRow2S, 0x1E);
    if (scan >= 0x2B && scan < 0x36) return pick(kRow3, kRow3S, 0x2B);
    if (scan >= 0x78 && scan < 0x84) return pick(kDigits, kDigitsS, 0x78);
    if (scan == 0x39) return ' ';
    return 0;
}

// Ctrl-Right has m = 5 and gives ESC [ 1 ; 5 C, while Ctrl-Page Up gives ESC [ 5 ; 5 ~.
int send_modified_cursor_key(const CursorKeyForm& k, int m, bool c1) {
    char seq[16];
    const int n = k.final == '~' ? std::snprintf(seq, sizeof seq, "\033[%u;%d~", k.number, m)
                                 : std::snprintf(seq, sizeof seq, "\033[1;%d%c", m, k.final);
    return send_key_string(std::string_view(seq, static_cast<size_t>(n)), c1);
}

// 1 when the key was one of these and was sent.
int modern_key(const KeyEvent* event, const KeyTable& T, bool c1) {
    const bool vt52 = emu_host().terminalModes & MODE_VT52;
    const uint16_t state = event->shiftState;
    const uint8_t s = event->scan;
    const bool shift = state & kShiftAny, ctrl = state & kShiftCtrl, alt = state & kAltAny;
    if (event->character == 0xE0 && s != 0) {
        for (const CursorKeyForm& k : kCursorKeys) {
            if (s != k.plain && s != k.ctrl && s != k.alt) continue;
            // Each modifier is counted once even when both the shift state and the scan code
            // report it. Scan 0x74 gives 1 + 4 = 5 with or without a Ctrl bit; with Shift as well
            // it gives 6.
            const int m = 1 + (shift ? 1 : 0) + (alt || s == k.alt ? 2 : 0) + (ctrl || s == k.ctrl ? 4 : 0);
            // Unmodified keys are left to the tables, where the cursor and keypad modes choose
            // their strings.
            if (m == 1) return 0;
            // A VT52 has no modifiers: its plain arrow.
            if (vt52) return k.final >= 'A' && k.final <= 'D' ? arrow_from_table(T, arrow_index(k.plain), false) : 0;
            return send_modified_cursor_key(k, m, c1);
        }
        return 0;
    }
    // handle_key also comes here for keypad keys whose character it has cleared. Testing the
    // event's own character sends those back to no_character_key.
    if (event->character != 0) return 0;
    if (s == 0x0F && shift) return vt52 ? 0 : send_key_string("\033[Z", c1);
    if (!alt) return 0;
    if (s == 0x0E) return send_bytes("\033\177", 2);  // Alt-Backspace
    char ch = layout_char(s, shift);
    if (ch == 0) return 0;
    // Letters are reduced to their control code, so Ctrl-Alt-C sends ESC and 0x63 & 0x1F = 0x03.
    // Digits and punctuation keep their plain code.
    if (ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) ch = static_cast<char>(ch & 0x1F);
    const char seq[2] = {'\033', ch};
    return send_bytes(seq, 2);
}

int handle_key(const KeyEvent* event, Row row) {
    if (keymapLoaded && keymap_lookup(event)) return 1;
    const uint8_t character = event->character;
    const uint8_t s = event->scan;
    uint8_t ch = character;
    if (s == 0xE0 || s == 0xAF || s == 0x4A || s == 0x4E || s == 0xAE) ch = 0;

    if (row == Row::Vt220 && (event->shiftState & kCapsLock) && ch == 0 && send_user_key(s)) return 1;

    const KeyTable& T = table_for(row);
    const uint32_t modes = emu_host().terminalModes;
    const bool c1 = row == Row::Vt220 && (modes & MODE_C1_8BIT) && !(modes & MODE_VT52);

    if ((ch == 0 || ch == 0xE0) && modern_key(event, T, c1)) return 1;
    if (ch == 0) return no_character_key(T, character, s, c1);
    if (ch == 0xE0) return cursor_block_key(row, T, s, c1);
    if (ch == ' ') return send_byte(' ');
    if (ch == '\r') return send_enter(enter_crlf());
    return character_key(row, ch, event->shiftState);
}

}  // namespace

int send_line_end(bool crlf) {
    // In TRANSMIT-BINARY (RFC 856) the NVT line end does not apply: a
    // binary CR LF reaches the host's terminal as two line ends. Newline
    // mode is the host's own request for CR LF and stays.
    if (crlf && (!emu_host().binaryOut || newline_mode())) return send_bytes("\r\n", 2);
    return send_byte('\r');
}

int vt220_key(const KeyEvent* event) { return handle_key(event, Row::Vt220); }
int vt100_key(const KeyEvent* event) { return handle_key(event, Row::Vt100); }
int ansi_key(const KeyEvent* event) { return handle_key(event, Row::Ansi); }

int vt220_keyboard(const KeyEvent* key) { return vt220_key(key); }
int ansi_keyboard(const KeyEvent* key) { return ansi_key(key); }

void send_function_key(uint32_t code) {
    const uint32_t modes = emu_host().terminalModes;
    const bool c1 = emu_host().emulatorIndex == EMU_VT220 && (modes & MODE_C1_8BIT) && !(modes & MODE_VT52);
    const bool app = !(modes & MODE_KEYPAD_NUMERIC);
    static constexpr std::string_view kPf[] = {"\033OP", "\033OQ", "\033OR", "\033OS", "\033OT"};
    static constexpr std::string_view kF6[] = {"\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~",
                                               "\033[23~", "\033[24~", "\033[25~", "\033[26~", "\033[28~",
                                               "\033[29~", "\033[31~", "\033[32~", "\033[33~", "\033[34~"};
    static constexpr std::string_view kAppDigit[] = {"\033Op", "\033Oq", "\033Or", "\033Os", "\033Ot",
                                                     "\033Ou", "\033Ov", "\033Ow", "\033Ox", "\033Oy"};
    switch (code) {
    case 1: send_enter(true); return;
    case 2: send_byte('\n'); return;
    case 3: send_byte('\t'); return;
    case 4: case 5: case 6: case 7: {
        static constexpr char kFinal[] = {'D', 'C', 'A', 'B'};
        const char seq[3] = {'\033', (modes & MODE_CURSOR_APP) ? 'O' : '[', kFinal[code - 4]};
        send_key_string(std::string_view(seq, 3), c1);
        return;
    }
    case 8: send_key_string("\033[1~", c1); return;
    case 9: send_key_string("\033[2~", c1); return;
    case 10: send_key_string("\033[3~", c1); return;
    case 33: send_key_string("\033[6~", c1); return;
    case 34: send_key_string("\033[5~", c1); return;
    case 58: app ? send_key_string("\033Ol", c1) : send_byte(','); return;
    case 59:
        if (app) send_key_string("\033OM", c1);
        else send_enter(newline_mode());
        return;
    case 60: app ? send_key_string("\033On", c1) : send_byte('.'); return;
    case 61: app ? send_key_string("\033Om", c1) : send_byte('-'); return;
    default: break;
    }
    if (code >= 11 && code <= 15) send_key_string(kPf[code - 11], c1);
    else if (code >= 16 && code <= 30) send_key_string(kF6[code - 16], c1);
    else if (code >= 48 && code <= 57) app ? send_key_string(kAppDigit[code - 48], c1) : send_byte(static_cast<uint8_t>('0' + code - 48));
}
