// The keymap lookup: the user's key definitions, five shift planes deep,
// asked before a handler's own tables.
#include "telnet/emulation/keyboard.h"

#include "telnet/emulation/charsets.h"
#include "telnet/emulation/host.h"
#include "telnet/emulation/keymap_file.h"

#include <cstring>

// Each key event is reduced to a shift plane and a slot in g_keymap, and the definition found
// there is carried out at once, as bytes to the host or as a function code. load_keymap fills the
// same tables and takes its extended slots from keymap_extended_index, so storing and looking up
// agree. A result of 0 means nothing was sent and the key is still the caller's to handle.
KeymapTables g_keymap;
int keymapLoaded = 0;

namespace {

// A typed code page character goes out in the host's set; 0 keeps it.
uint8_t outgoing(uint8_t c) {
    if (c < 0x80) return c;
    return outgoing_default[c] ? outgoing_default[c] : c;
}

void send(const uint8_t* bytes, int n) {
    if (n > 0) emu_host().send(bytes, n, HOST_SEND_USER);
}

int hex_digit(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

}  // namespace

int keymap_extended_index(uint8_t scan) {
    // A scan code's position here is its slot in g_keymap.extended, so the list must not outgrow
    // kKeymapExtendedEntries.
    static constexpr uint8_t kScans[] = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53,
                                         0x73, 0x74, 0x75, 0x76, 0x77, 0x84, 0x91, 0x92, 0x93, 0x98,
                                         0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xE0};
    for (int i = 0; i < static_cast<int>(sizeof kScans); ++i)
        if (kScans[i] == scan) return i;
    return -1;
}

int keymap_plane(uint16_t shiftState) {
    // The first match wins: Shift with Ctrl (0x0005) gives the Shift plane.
    if (shiftState & (0x0001 | 0x0002)) return KEYMAP_SHIFT;
    if (shiftState & (0x0004 | 0x0100 | 0x0400)) return KEYMAP_CTRL;
    if (shiftState & 0x0200) return KEYMAP_ALT;
    // The loader refuses AltGr lines for keyboard type 1, so that key shares the Alt plane there.
    if (shiftState & 0x0800) return emu_host().keyboardType == 1 ? KEYMAP_ALT : KEYMAP_ALTGR;
    return KEYMAP_NORMAL;
}

int keymap_lookup(const KeyEvent* event) {
    uint8_t character = event->character;
    // Keypad "/" arrives as scan 0xE0: it is the extended key 0xE0.
    if (event->scan == 0xE0 && character == '/') character = 0xE0;
    const int plane = keymap_plane(event->shiftState);
    const KeyDefinition* def = nullptr;
    if (character == 0xE0) {
        const int index = keymap_extended_index(event->scan);
        if (index < 0) return 0;
        def = g_keymap.extended[plane][index].get();
    } else {
        if (event->scan >= kKeymapScanEntries) return 0;
        def = g_keymap.scan[plane][event->scan].get();
    }
    if (!def) return 0;
    switch (def->kind) {
    case KEYDEF_HEX: {
        uint8_t b = 0;
        // Non-hex characters are skipped and the last two digits remain: "0x1B" goes 0, 1, 0x1B.
        // The byte is sent without character set conversion.
        for (size_t i = 0; i < sizeof def->value && def->value[i]; ++i) {
            const int d = hex_digit(def->value[i]);
            if (d >= 0) b = static_cast<uint8_t>((b << 4) | d);
        }
        send(&b, 1);
        return 1;
    }
    case KEYDEF_CHAR: {
        const uint8_t b = outgoing(def->value[0]);
        send(&b, 1);
        return 1;
    }
    case KEYDEF_STRING: {
        uint8_t out[sizeof def->value];
        int n = 0;
        for (size_t i = 0; i < sizeof def->value && def->value[i]; ++i) out[n++] = outgoing(def->value[i]);
        // An empty string sends nothing but still counts as performed, which silences the key.
        send(out, n);
        return 1;
    }
    case KEYDEF_FUNCTION: {
        uint32_t code = 0;
        std::memcpy(&code, def->value, sizeof code);
        send_function_key(code);
        return 1;
    }
    default:
        return 0;
    }
}

void keymap_release() {
    for (auto& plane : g_keymap.scan)
        for (auto& entry : plane) entry.reset();
    // load_keymap clears only the scan entries, so without this loop extended definitions would
    // outlive the connection.
    for (auto& plane : g_keymap.extended)
        for (auto& entry : plane) entry.reset();
    keymapLoaded = 0;
    keymap_file_forget_answers();
}
