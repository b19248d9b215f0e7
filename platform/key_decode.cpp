// Terminal key sequences: ECMA-48 CSI/SS3 forms as sent by xterm (with the
// modifier parameter 1 + Shift 1 / Alt 2 / Ctrl 4 / Meta 8), the VT220 CSI n ~
// editing and function keys, and the Linux console's CSI [ A..E for F1-F5.
#include "platform/key_decode.h"

#include "platform/glyphs.h"

#include <array>

namespace ntk {

namespace {

using State = KeyDecoder::State;

// US keyboard layout: scan code of each ASCII character and whether Shift
// is held to type it.
struct LayoutKey {
    uint8_t scan;
    bool shift;
};

constexpr std::array<LayoutKey, 128> make_layout() {
    std::array<LayoutKey, 128> t{};
    auto row = [&t](const char* plain, const char* shifted, uint8_t first) {
        for (int i = 0; plain[i]; ++i) {
            t[static_cast<uint8_t>(plain[i])] = {static_cast<uint8_t>(first + i), false};
            t[static_cast<uint8_t>(shifted[i])] = {static_cast<uint8_t>(first + i), true};
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
    t[' '] = {0x39, false};
    return t;
}
constexpr std::array<LayoutKey, 128> kLayout = make_layout();

// Modifier bits of the xterm parameter (value - 1).
enum : unsigned { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_META = 8 };

struct Emitter {
    KeyDecoder& d;
    KeySink sink;
    void* context;
    uint32_t text = 0;  // code point of the UTF-8 character being emitted

    void key(uint8_t character, uint8_t scan, uint16_t shift) {
        if (d.alt) shift |= KEY_ALT;
        d.alt = false;
        KeyEvent k{};
        k.character = character;
        k.scan = scan;
        k.codePoint = text;
        // A typed character 0xE0 (scan 0) is text, not the extended prefix;
        // so is a character the code page lacks.
        bool extended = (character == 0 && text == 0) || (character == 0xE0 && scan != 0) || scan == 0xE0;
        text = 0;
        k.status = static_cast<uint8_t>(KEY_STATUS_FINAL | (extended ? KEY_STATUS_EXTENDED : 0));
        k.shiftState = shift;
        sink(k, context);
    }
};

uint16_t shift_bits(unsigned mods) {
    uint16_t s = 0;
    if (mods & MOD_SHIFT) s |= KEY_SHIFT;
    if (mods & (MOD_ALT | MOD_META)) s |= KEY_ALT;
    if (mods & MOD_CTRL) s |= KEY_CTRL;
    return s;
}

// xterm modifier parameter -> modifier bits (1 or absent = none).
// Values past 16 name no modifier combination and are ignored.
unsigned mods_of(uint16_t param) { return param > 1 && param <= 16 ? param - 1u : 0u; }

// The grey cursor and editing block: character 0xE0 and the scan code of
// the plain, Ctrl and Alt forms (Shift keeps the plain code).
enum GreyKey { HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL };
struct GreyScans {
    uint8_t plain, ctrl, alt;
};
constexpr GreyScans kGrey[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

void grey(Emitter& e, GreyKey k, unsigned mods) {
    if (e.d.alt) mods |= MOD_ALT;
    const GreyScans& g = kGrey[k];
    uint8_t scan = (mods & MOD_CTRL) ? g.ctrl : (mods & (MOD_ALT | MOD_META)) ? g.alt : g.plain;
    e.key(0xE0, scan, shift_bits(mods));
}

// F1-F12 (n = 1..12): character 0, scan code by the strongest modifier.
void function_key(Emitter& e, int n, unsigned mods) {
    if (e.d.alt) mods |= MOD_ALT;
    uint8_t scan;
    if (n <= 10) {
        int i = n - 1;
        scan = static_cast<uint8_t>((mods & (MOD_ALT | MOD_META)) ? 0x68 + i
                                    : (mods & MOD_CTRL)           ? 0x5E + i
                                    : (mods & MOD_SHIFT)          ? 0x54 + i
                                                                  : 0x3B + i);
    } else {
        int i = n - 11;
        scan = static_cast<uint8_t>((mods & (MOD_ALT | MOD_META)) ? 0x8B + i
                                    : (mods & MOD_CTRL)           ? 0x89 + i
                                    : (mods & MOD_SHIFT)          ? 0x87 + i
                                                                  : 0x85 + i);
    }
    e.key(0, scan, shift_bits(mods));
}

// A plain byte below 0x80 typed on the US layout.
void ascii(Emitter& e, uint8_t b) {
    bool alt = e.d.alt;
    if (b >= 0x20 && b < 0x7F) {
        LayoutKey k = kLayout[b];
        uint16_t shift = k.shift ? KEY_SHIFT : 0;
        if (!alt) return e.key(b, k.scan, shift);
        // Alt+key gives no character; the digit row has codes of its own.
        uint8_t scan = k.scan;
        if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan - 0x02 + 0x78);
        return e.key(0, scan, shift);
    }
    switch (b) {
    // Linux terminals send DEL for the Backspace key and BS for Ctrl-H
    // (and Ctrl-Backspace): the two stay apart, as on a PC keyboard.
    case 0x7F: return e.key(alt ? 0 : 0x08, 0x0E, 0);
    case 0x08: return e.key(alt ? 0 : 0x08, 0x23, KEY_CTRL);
    case 0x09: return e.key(alt ? 0 : 0x09, alt ? 0xA5 : 0x0F, 0);
    case 0x0D: return e.key(alt ? 0 : 0x0D, 0x1C, 0);
    case 0x0A: return e.key(alt ? 0 : 0x0A, 0x1C, KEY_CTRL);
    case 0x00: return e.key(0, 0x03, KEY_CTRL);  // Ctrl+@ (Ctrl+2)
    case 0x1C: return e.key(alt ? 0 : 0x1C, 0x2B, KEY_CTRL);
    case 0x1D: return e.key(alt ? 0 : 0x1D, 0x1B, KEY_CTRL);
    case 0x1E: return e.key(alt ? 0 : 0x1E, 0x07, KEY_CTRL | KEY_SHIFT);
    case 0x1F: return e.key(alt ? 0 : 0x1F, 0x0C, KEY_CTRL | KEY_SHIFT);
    default: break;
    }
    // Ctrl+A .. Ctrl+Z.
    uint8_t scan = kLayout['a' + b - 1].scan;
    e.key(alt ? 0 : b, scan, KEY_CTRL);
}

void escape_key(Emitter& e) {
    e.d.alt = false;
    e.key(0x1B, 0x01, 0);
}

void keypad(Emitter& e, uint8_t final) {
    // Digits and the point come as the keypad's own scan codes with no
    // character, so the emulator chooses numeric or application codes.
    static constexpr uint8_t kDigits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final >= 'p' && final <= 'y') return e.key(0, kDigits[final - 'p'], 0);
    switch (final) {
    case 'n': return e.key(0, 0x53, 0);
    case 'M': return e.key(0x0D, 0xE0, 0);
    case 'o': return e.key('/', 0xE0, 0);
    case 'j': return e.key('*', 0x37, 0);
    case 'm': return e.key('-', 0x4A, 0);
    case 'k':
    case 'l': return e.key('+', 0x4E, 0);  // the VT comma sits where the PC has +
    case 'X': return e.key('=', 0x0D, 0);
    default: break;
    }
    e.d.alt = false;  // unknown: dropped
}

// Finals shared by CSI and SS3: cursor keys, Home/End, keypad 5, F1-F4.
bool cursor_or_pf(Emitter& e, uint8_t final, unsigned mods) {
    switch (final) {
    case 'A': grey(e, UP, mods); return true;
    case 'B': grey(e, DOWN, mods); return true;
    case 'C': grey(e, RIGHT, mods); return true;
    case 'D': grey(e, LEFT, mods); return true;
    case 'H': grey(e, HOME, mods); return true;
    case 'F': grey(e, END, mods); return true;
    case 'E':
    case 'G': e.key(0, 0x4C, shift_bits(mods)); return true;  // keypad 5 without NumLock
    case 'P':
    case 'Q':
    case 'R':
    case 'S': function_key(e, final - 'P' + 1, mods); return true;
    default: return false;
    }
}

uint16_t param(const KeyDecoder& d, int i, uint16_t fallback) {
    if (i > d.index || i >= KeyDecoder::kMaxParams || d.params[i] == 0) return fallback;
    return d.params[i];
}

void dispatch_csi(Emitter& e, uint8_t final) {
    KeyDecoder& d = e.d;
    if (d.not_key) { d.alt = false; return; }
    unsigned mods = mods_of(param(d, 1, 1));
    if (final == 'Z') return e.key(0, 0x0F, KEY_SHIFT | shift_bits(mods));  // Shift+Tab
    if (final != '~') {
        if (!cursor_or_pf(e, final, mods)) d.alt = false;
        return;
    }
    uint16_t code = param(d, 0, 0);
    switch (code) {
    case 1: case 7: return grey(e, HOME, mods);
    case 2: return grey(e, INS, mods);
    case 3: return grey(e, DEL, mods);
    case 4: case 8: return grey(e, END, mods);
    case 5: return grey(e, PGUP, mods);
    case 6: return grey(e, PGDN, mods);
    case 11: case 12: case 13: case 14: case 15: return function_key(e, code - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return function_key(e, code - 11, mods);
    case 23: case 24: return function_key(e, code - 12, mods);
    // F13-F20, which the terminal sends for Shift+F3..F10.
    case 25: case 26: return function_key(e, code - 22, mods | MOD_SHIFT);
    case 28: case 29: return function_key(e, code - 23, mods | MOD_SHIFT);
    case 31: case 32: case 33: case 34: return function_key(e, code - 24, mods | MOD_SHIFT);
    default: d.alt = false; return;
    }
}

void start_sequence(KeyDecoder& d, State s) {
    d.state = s;
    d.index = 0;
    d.seen = 0;
    d.not_key = false;
    for (uint16_t& p : d.params) p = 0;
}

void digit(KeyDecoder& d, uint8_t b) {
    if (d.index >= KeyDecoder::kMaxParams) return;
    uint32_t v = d.params[d.index] * 10u + (b - '0');
    d.params[d.index] = static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

void ground(Emitter& e, uint8_t b);

// Code point complete: a key with the code point and the console byte that
// shows it (0 when the code page has none); an ill-formed one is dropped.
void utf8_done(Emitter& e) {
    KeyDecoder& d = e.d;
    d.state = State::Ground;
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t u = d.utf8;
    bool valid = u >= kMin[d.utf8_length] && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
    if (!valid) { d.alt = false; return; }
    int c = glyph_from_unicode(d.codepage, u);
    e.text = u;
    if (c > 0 && c < 0x80) return ascii(e, static_cast<uint8_t>(c));
    e.key(c > 0 ? static_cast<uint8_t>(c) : 0, 0, 0);
}

void ground(Emitter& e, uint8_t b) {
    KeyDecoder& d = e.d;
    if (b == 0x1B) {
        d.state = State::Escape;
        return;
    }
    if (b < 0x80) return ascii(e, b);
    int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    if (extra == 0) { d.alt = false; return; }  // not a UTF-8 lead byte
    d.state = State::Utf8;
    d.utf8_length = static_cast<uint8_t>(extra + 1);
    d.utf8_left = static_cast<uint8_t>(extra);
    d.utf8 = b & (0x3Fu >> extra);
}

void feed_byte(Emitter& e, uint8_t b) {
    KeyDecoder& d = e.d;
    switch (d.state) {
    case State::Ground:
        return ground(e, b);
    case State::Escape:
        if (b == '[') return start_sequence(d, State::Csi);
        if (b == 'O') return start_sequence(d, State::Ss3);
        if (b == 0x1B) return escape_key(e);  // ESC ESC: the first was the Escape key
        d.state = State::Ground;
        d.alt = true;
        return ground(e, b);
    case State::Csi:
        if (d.seen < 255) ++d.seen;
        if (b == '[' && d.seen == 1) { d.state = State::LinuxFn; return; }
        if (b >= '0' && b <= '9') return digit(d, b);
        if (b == ';' || b == ':') { if (d.index < KeyDecoder::kMaxParams) ++d.index; return; }
        if (b >= 0x3C && b <= 0x3F) { d.not_key = true; return; }   // private marker
        if (b >= 0x20 && b <= 0x2F) { d.not_key = true; return; }   // intermediate
        if (b >= 0x40 && b <= 0x7E) { d.state = State::Ground; return dispatch_csi(e, b); }
        // A control or 8-bit byte breaks the sequence off and counts by itself.
        d.state = State::Ground;
        d.alt = false;
        return ground(e, b);
    case State::Ss3:
        if (d.seen < 255) ++d.seen;
        if (b >= '0' && b <= '9') return digit(d, b);  // ESC O 5 A: an old modifier form
        d.state = State::Ground;
        if (b >= 0x40 && b <= 0x7E) {
            unsigned mods = mods_of(param(d, 0, 1));
            if (!cursor_or_pf(e, b, mods)) keypad(e, b);
            return;
        }
        d.alt = false;
        return ground(e, b);
    case State::LinuxFn:
        d.state = State::Ground;
        if (b >= 'A' && b <= 'E') return function_key(e, b - 'A' + 1, 0);
        d.alt = false;
        return;
    case State::Utf8:
        if ((b & 0xC0) != 0x80) {  // truncated sequence: dropped, the byte starts afresh
            d.state = State::Ground;
            return ground(e, b);
        }
        d.utf8 = (d.utf8 << 6) | (b & 0x3F);
        if (--d.utf8_left == 0) utf8_done(e);
        return;
    }
}

}  // namespace

void key_decoder_reset(KeyDecoder& d, uint16_t codepage) {
    d = KeyDecoder{};
    d.codepage = codepage;
}

void key_decode_feed(KeyDecoder& d, const uint8_t* bytes, size_t n, KeySink sink, void* context) {
    Emitter e{d, sink, context};
    for (size_t i = 0; i < n; ++i) feed_byte(e, bytes[i]);
}

void key_decoder_flush(KeyDecoder& d, KeySink sink, void* context) {
    Emitter e{d, sink, context};
    State s = d.state;
    d.state = State::Ground;
    switch (s) {
    case State::Escape: return escape_key(e);
    case State::Csi:
        if (d.seen == 0) { d.alt = true; return ascii(e, '['); }
        break;
    case State::Ss3:
        if (d.seen == 0) { d.alt = true; return ascii(e, 'O'); }
        break;
    default: break;
    }
    d.alt = false;
}

bool key_decoder_pending(const KeyDecoder& d) { return d.state != State::Ground; }

}  // namespace ntk
