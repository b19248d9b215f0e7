// Key string tables. The VT220 table is the base; the ANSI, VT100 and VT52
// tables are built from it by their differences. Entries 0x00-0xAF are PC
// scan codes (Alt+letter, F-keys and their Shift/Ctrl/Alt forms, the keypad
// in application mode); the rest are the fixed keypad, cursor and editing
// strings.
#include "telnet/emulation/keyboard.h"

namespace {

constexpr void fill(KeyTable& t, int first, std::initializer_list<std::string_view> values) {
    for (std::string_view v : values) t[first++] = v;
}

constexpr KeyTable make_vt220() {
    KeyTable t{};
    // Alt+Q ... Alt+P
    fill(t, 0x10, {"\033O\\", "\033O,", "\033O%", "\033O\"", "\033O;", "\033O.", "\033O:", "\033O(", "\033O]", "\033O}"});
    // Alt+A ... Alt+L
    fill(t, 0x1E, {"\033O!", "\033O|", "\033O$", "\033O^", "\033O&", "\033O*", "\033O)", "\033O_", "\033O+"});
    // Alt+Z ... Alt+M
    fill(t, 0x2C, {"\033O>", "\033O<", "\033O#", "\033O'", "\033O@", "\033O{", "\033O["});
    // F1-F5 are PF1-PF4 and one more; F6-F10 are the VT220's F6-F10.
    fill(t, 0x3B, {"\033OP", "\033OQ", "\033OR", "\033OS", "\033OT"});
    fill(t, 0x40, {"\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~"});
    // Keypad, application codes: 7 8 9 - 4 5 6 + 1 2 3 0 .
    fill(t, 0x47, {"\033Ow", "\033Ox", "\033Oy", "\033Om", "\033Ot", "\033Ou", "\033Ov", "\033Ol", "\033Oq", "\033Or",
                   "\033Os", "\033Op", "\033On"});
    // Shift+F1-F10: F11-F20.
    fill(t, 0x54, {"\033[23~", "\033[24~", "\033[25~", "\033[26~", "\033[28~", "\033[29~", "\033[31~", "\033[32~",
                   "\033[33~", "\033[34~"});
    // Ctrl+F1-F10
    fill(t, 0x5E, {"\033Oa", "\033Ob", "\033Oc", "\033Od", "\033Oe", "\033Of", "\033Og", "\033Oh", "\033Oi", "\033Oj"});
    // Alt+F1-F10
    fill(t, 0x68, {"\033OK", "\033OL", "\033OO", "\033ON", "\033OE", "\033OF", "\033OG", "\033OH", "\033OI", "\033OJ"});
    fill(t, 0x73, {"\033O?", "\033PA", "\033PB", "\033PC", "\033PD"});
    // Alt+1 ... Alt+=
    fill(t, 0x78, {"\033O1", "\033O2", "\033O3", "\033O4", "\033O5", "\033O6", "\033O7", "\033O8", "\033O9", "\033O0",
                   "\033O-", "\033O="});
    t[0x84] = "\033PE";
    // F11, F12 and their Shift, Ctrl, Alt forms.
    fill(t, 0x85, {"\033[35~", "\033[36~", "\033[37~", "\033[38~", "\033[39~", "\033[40~", "\033[41~", "\033[42~"});
    t[0xAE] = "\033Om";
    t[0xAF] = "\033Ol";
    fill(t, KT_KEYPAD_7, {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "-", "+"});
    t[KT_KEYPAD_ENTER] = "\033OM";
    fill(t, KT_CURSOR, {"\033[A", "\033[D", "\033[C", "\033[B"});
    fill(t, KT_CURSOR_APP, {"\033OA", "\033OD", "\033OC", "\033OB"});
    fill(t, KT_EDIT, {"\033[1~", "\033[5~", "\033[4~", "\033[6~", "\033[2~", "\033[3~"});
    return t;
}

constexpr KeyTable make_ansi() {
    KeyTable t = make_vt220();
    t[0x56] = "\033[26~";
    t[0x57] = "\033[27~";
    return t;
}

constexpr KeyTable make_vt100() {
    KeyTable t = make_vt220();
    for (int i = 0x40; i <= 0x44; ++i) t[i] = {};
    for (int i = 0x54; i <= 0x5F; ++i) t[i] = {};
    for (int i = 0x85; i <= 0x8C; ++i) t[i] = {};
    return t;
}

constexpr KeyTable make_vt52() {
    KeyTable t = make_vt220();
    fill(t, 0x3B, {"\033P", "\033Q", "\033R", "\033S", "\033T"});
    fill(t, 0x47, {"\033?w", "\033?x", "\033?y", "\033?m", "\033?t", "\033?u", "\033?v", "\033?l", "\033?q", "\033?r",
                   "\033?s", "\033?p", "\033?n"});
    t[0xAE] = "\033?m";
    t[0xAF] = "\033?l";
    t[KT_KEYPAD_ENTER] = "\033?M";
    fill(t, KT_CURSOR, {"\033A", "\033D", "\033C", "\033B"});
    fill(t, KT_CURSOR_APP, {"\033A", "\033D", "\033C", "\033B"});
    for (int i = KT_EDIT; i < KT_EDIT + 6; ++i) t[i] = {};
    return t;
}

}  // namespace

constinit const KeyTable key_table_vt220 = make_vt220();
constinit const KeyTable key_table_ansi = make_ansi();
constinit const KeyTable key_table_vt100 = make_vt100();
constinit const KeyTable key_table_vt52 = make_vt52();
