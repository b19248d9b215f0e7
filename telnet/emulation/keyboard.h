// Keyboard handlers of the vt220, vt100 and ansi rows: PC key events turned
// into the bytes a DEC (or ANSI) terminal's keyboard sends, after the user's
// keymap has had its say.
#pragma once

#include "platform/console.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

// Key string tables: entries 0x00-0xAF by scan code, then the keypad,
// cursor and editing keys (see keyboard_tables.cpp). Empty = sends nothing.
constexpr int kKeyTableSize = 208;
using KeyTable = std::array<std::string_view, kKeyTableSize>;

enum : int {
    KT_KEYPAD_7 = 0xB0,      // 0xB0-0xBA: keypad 7 8 9 4 5 6 1 2 3 0 .
    KT_KEYPAD_MINUS = 0xBB,
    KT_KEYPAD_PLUS = 0xBC,
    KT_KEYPAD_ENTER = 0xBE,  // keypad Enter in application mode
    KT_CURSOR = 0xC0,        // Up, Left, Right, Down
    KT_CURSOR_APP = 0xC4,    // the same in cursor-key application mode
    KT_EDIT = 0xC8,          // Find, Prior, Select, Next, Insert, Remove
};

extern const KeyTable key_table_vt220;
extern const KeyTable key_table_ansi;
extern const KeyTable key_table_vt100;
extern const KeyTable key_table_vt52;

// Keymap records (filled by the keymap file loader, released when the
// connection ends).
enum : uint16_t { KEYDEF_HEX = 1, KEYDEF_CHAR = 2, KEYDEF_STRING = 3, KEYDEF_FUNCTION = 4 };

struct KeyDefinition {
    uint16_t kind = 0;
    uint8_t value[84] = {};  // hex text, one character, NUL-terminated string, or a 32-bit code
};

enum : int {
    KEYMAP_NORMAL = 0,
    KEYMAP_SHIFT,
    KEYMAP_CTRL,
    KEYMAP_ALT,
    KEYMAP_ALTGR,
    kKeymapPlanes
};
constexpr int kKeymapScanEntries = 175;
constexpr int kKeymapExtendedEntries = 30;

struct KeymapTables {
    std::unique_ptr<KeyDefinition> scan[kKeymapPlanes][kKeymapScanEntries];
    std::unique_ptr<KeyDefinition> extended[kKeymapPlanes][kKeymapExtendedEntries];
};

extern KeymapTables g_keymap;
extern int keymapLoaded;  // set by an emulator initialisation after a successful load

// Extended-key index of a scan code (keys whose character is 0xE0), or -1.
int keymap_extended_index(uint8_t scan);
// Plane of a shift state.
int keymap_plane(uint16_t shiftState);
// 1 when a keymap entry performed the key.
int keymap_lookup(const KeyEvent* event);
// Empties every entry and clears keymapLoaded.
void keymap_release();
// Reads the keymap file's stanzas for an emulator. 0 loaded, -1 file not
// found, -2 no keyboard type.
int load_keymap(const char* stanzaName);

// A line end typed by the user: CR LF when crlf (CR alone in binary
// transmission unless the host set newline mode), else CR. Sent as user
// data; returns 1.
int send_line_end(bool crlf);

// The function codes of the keymap file ([Enter], [PF1], [Keypad 0] ...).
void send_function_key(uint32_t code);

int vt220_key(const KeyEvent* event);
int vt100_key(const KeyEvent* event);
int ansi_key(const KeyEvent* event);
