// The VT220 emulator (rows "vt220" and "ansi"): a byte-at-a-time parser
// whose state survives between received blocks, drawing through the screen
// layer and answering the host through the host table.
#pragma once

#include "telnet/emulation/screen.h"
#include "telnet/emulation/vt_frame.h"
#include "telnet/emulation/utf8_host.h"

#include <cstdint>

// Bits of the session's mode word (EmulatorHost::terminalModes).
enum : uint32_t {
    MODE_KEYBOARD_ACTION = 0x00000001,  // CSI 2 h/l
    MODE_INSERT = 0x00000002,           // CSI 4 h/l
    MODE_SEND_RECEIVE = 0x00000004,     // CSI 12 h/l
    MODE_NEWLINE = 0x00000008,          // CSI 20 h/l: LF/VT/FF also return; Enter sends CR LF
    MODE_CURSOR_APP = 0x00000010,       // CSI ? 1
    MODE_VT52 = 0x00000020,             // CSI ? 2 l sets, h clears
    MODE_132_COLUMNS = 0x00000040,      // CSI ? 3
    MODE_SMOOTH_SCROLL = 0x00000080,    // CSI ? 4 (recorded only)
    MODE_REVERSE_SCREEN = 0x00000100,   // CSI ? 5
    MODE_ORIGIN = 0x00000200,           // CSI ? 6
    MODE_AUTO_WRAP = 0x00000400,        // CSI ? 7
    MODE_AUTO_REPEAT = 0x00000800,      // CSI ? 8 (recorded only)
    MODE_PRINT_FORM_FEED = 0x00001000,  // CSI ? 18
    MODE_PRINT_EXTENT = 0x00002000,     // CSI ? 19: print the whole screen
    MODE_CURSOR_VISIBLE = 0x00004000,   // CSI ? 25
    MODE_NATIONAL = 0x00008000,         // CSI ? 42: national keyboard table
    MODE_KEYPAD_NUMERIC = 0x00010000,   // ESC > sets, ESC = clears
    MODE_C1_8BIT = 0x01000000,          // keys and replies use 8-bit C1 controls
    MODE_VT200_7BIT = 0x02000000,
    MODE_VT200_8BIT = 0x04000000,
    MODE_VT100 = 0x08000000,
};

// Parser states; numbers as the debug traces and older notes use them.
enum Vt220Parse : int32_t {
    VT_GROUND = 1,
    VT_ESCAPE = 2,
    VT_CSI = 3,
    VT_CSI_QUOTE = 4,      // CSI ... " awaiting its final
    VT_CSI_PRIVATE = 5,    // first byte after CSI ?
    VT_DEC_PRIVATE = 7,    // CSI ? digit ...
    VT_DCS = 9,            // DCS parameters
    VT_UDK = 10,           // DECUDK key definitions
    VT_DESIGNATE = 11,     // ESC ( ) * +
    VT_ESC_SPACE = 12,     // ESC SP F / G
    VT_SOFT_RESET = 13,    // CSI !
    VT_SWALLOW = 15,       // the "\" of ST after a key definition
    VT_STRING = 16,        // OSC, PM, APC or SOS body: consumed, never shown
    VT_STRING_ESC = 17,    // ESC inside such a string (ST is ESC \)
};

constexpr int kDcsAreaMax = 256;   // DCS parameters, then one key definition's bytes
constexpr int kUdkBufferMax = 256;
constexpr int kUdkKeyCount = 15;   // F6-F10, F11-F14, F15-F16, F17-F20

struct UdkKey {
    uint8_t flags;   // bit 0: locked
    uint8_t offset;   // into udkBuffer
    uint16_t length;  // up to the whole 256-byte buffer
};

struct Vt220State : VtFrame {
    int32_t state = VT_GROUND;
    bool ignoreSequence = false;         // CSI > ...: consumed to its final, no action
    uint16_t rendition = 0;              // SGR rendition word
    uint16_t monoAttribute = 7;          // SGR result on a monochrome display
    const uint8_t* g[4] = {};            // display tables designated into G0-G3
    int gl = 0, gr = 2;                  // sets invoked into GL and GR
    int savedGl = 0;                     // GL before a single shift
    bool singleShift = false;
    int designationTarget = 0;
    // ESC 7: with the designations of G0-G3 and their invocation (DEC STD 070).
    bool savedValid = false;
    uint8_t savedAttribute = 7;
    uint16_t savedRendition = 0;         // rendition word SGR builds on after ESC 8
    int savedGlSet = 0, savedGrSet = 2;
    const uint8_t* savedG[4] = {};
    uint32_t savedModes = 0;
    int savedAutoWrap = 1;               // the screen layer's wrap switches
    bool savedWrapAtMargin = false;
    CursorPos savedCursor{0, 0};
    // DCS: parameters in state 9, then one key definition in state 10.
    uint8_t dcs[kDcsAreaMax] = {};
    int dcsIndex = 0;
    uint8_t udkKeyNumber = 0;            // hex digits of the key being defined
    bool udkInString = false;            // past the "/"
    int udkNibble = -1;                  // first hex digit of a string byte, or -1
    bool udkAnything = false;            // something was collected for this definition
    uint8_t udkBuffer[kUdkBufferMax] = {};
    uint16_t udkUsed = 0;                // 0..256: never wraps
    UdkKey udkKeys[kUdkKeyCount] = {};
    uint8_t udkClear = 0, udkLock = 0;   // Pc and Pl of the last DECUDK
    uint16_t udkLockAtEnd = 0;           // keys cleared by Pc != 1, locked when the string ends
    const uint8_t* nrcKeyboardTable = nullptr;  // outgoing table for typed characters
    bool ansi = false;                   // the "ansi" row is active
    Utf8Decoder utf8;                    // UTF-8 host mode: the character being read
    uint8_t lastGraphic = ' ';           // cell of the last character shown (REP repeats it)
    bool pcFont = false;                 // SGR 11: bytes of 0x80 and above are PC glyphs as they stand
};

extern Vt220State g_vt220;

int vt220_init();
// Resets the parser record to what a fresh process has (tests).
void vt220_state_clear();

// Internal steps shared by the parser files.
void vt220_show_char(uint8_t b);
void vt220_put_shown(uint8_t ch);
void vt220_end_single_shift();
void vt220_index();
void vt220_reverse_index();
void vt220_reset();
void vt220_csi_final(uint8_t b);
void vt220_dec_private_final(uint8_t b);
void vt220_decscl();
void vt220_sgr();
inline void vt220_parse_params() { vt_parse_params(g_vt220); }
void vt220_reply(const char* afterCsi);
void vt220_device_attributes();
void vt220_dcs_byte(uint8_t b);
void vt220_udk_byte(uint8_t b);
void vt220_trace(const char* format);
void vt220_text_clear();

inline void vt220_text_append(uint8_t b) { vt_text_append(g_vt220, b); }
inline bool vt220_text_compact() { return vt_text_compact(g_vt220); }
inline void vt220_digit_append(uint8_t b) { vt_digit_append(g_vt220, b); }
void vt220_designate(uint8_t final);
bool vt220_vt200_mode();
inline void vt220_set_column(int column) { vt_set_column(column); }
inline void vt220_set_cursor(int column, int row) { vt_set_cursor(column, row); }
