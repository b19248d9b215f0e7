// Terminal input bytes -> PC key events. Understands the xterm, VT220 and
// Linux-console forms of the cursor, editing and function keys (with
// Shift/Ctrl/Alt modifiers), the keypad in application mode (ESC =), Alt as
// an ESC prefix and UTF-8 text: such a key carries its code point and the
// console code page byte (0 when the code page lacks the character).
// Scan codes of plain characters come from a US keyboard layout.
//
// Input may arrive split anywhere; a sequence that is still open when the
// terminal goes quiet is ended by key_decoder_flush (a lone ESC is then the
// Escape key).
#pragma once

#include "platform/console.h"

#include <cstddef>
#include <cstdint>

namespace ntk {

// Shift-state bits a decoded key carries for its modifiers.
enum : uint16_t {
    KEY_SHIFT = 0x0002,          // left Shift
    KEY_CTRL = 0x0004 | 0x0100,  // Ctrl, left Ctrl
    KEY_ALT = 0x0008 | 0x0200,   // either Alt, left Alt
};

struct KeyDecoder {
    enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFn, Utf8 };
    State state = State::Ground;
    bool alt = false;           // ESC prefix seen before this key
    uint16_t codepage = 437;    // console code page for UTF-8 text
    // CSI parameters: at most kMaxParams are kept, further ones are parsed
    // and dropped (no key uses more than two).
    static constexpr int kMaxParams = 4;
    uint16_t params[kMaxParams] = {};
    uint8_t index = 0;          // parameter being read; kMaxParams and up are dropped
    uint8_t seen = 0;           // bytes after the introducer (saturates at 255)
    bool not_key = false;       // private marker or intermediate: a report, not a key
    uint32_t utf8 = 0;          // code point being assembled
    uint8_t utf8_left = 0;      // continuation bytes still expected
    uint8_t utf8_length = 0;    // length of the sequence being assembled
};

using KeySink = void (*)(const KeyEvent& key, void* context);

void key_decoder_reset(KeyDecoder& d, uint16_t codepage = 437);

// Feed input; every complete key goes to sink.
void key_decode_feed(KeyDecoder& d, const uint8_t* bytes, size_t n, KeySink sink, void* context);

// The terminal was quiet: end any open sequence (ESC alone -> Escape key,
// ESC [ alone -> Alt+[, ESC O alone -> Alt+Shift+O, broken UTF-8 dropped).
void key_decoder_flush(KeyDecoder& d, KeySink sink, void* context);

// True while bytes are held that a later byte or a flush will complete.
bool key_decoder_pending(const KeyDecoder& d);

}  // namespace ntk
