// The VT220 emulator (rows "vt220" and "ansi"): its record and its row
// tables on the shared parser of vt_frame.h, drawing through the screen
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

constexpr int kDcsAreaMax = 256;   // DCS parameters, then one key definition's bytes
constexpr int kUdkBufferMax = 256;
constexpr int kUdkKeyCount = 15;   // F6-F10, F11-F14, F15-F16, F17-F20

struct UdkKey {
    uint8_t flags;   // bit 0: locked
    uint8_t offset;   // into udkBuffer
    uint16_t length;  // up to the whole 256-byte buffer
};

struct Vt220State : VtFrame {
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
};

extern Vt220State g_vt220;

int vt220_init();
// Resets the parser record to what a fresh process has (tests).
void vt220_state_clear();

// The row tables (vt220.cpp): the "vt220" row and the "ansi" variant.
extern const VtRow vt220_row;
extern const VtRow ansi_row;

// Steps of the row's files.
void vt220_reset();
bool vt220_vt200_mode();
void vt220_designate(VtFrame& f, uint8_t final);
void vt220_row_state(VtFrame& f, uint8_t b);   // DCS, DECUDK and control strings
bool vt220_dec_mode(VtFrame& f, int mode, bool set);
bool ansi_dec_mode(VtFrame& f, int mode, bool set);
void vt220_dcs_byte(uint8_t b);
void vt220_udk_byte(uint8_t b);
bool vt220_sgr(VtFrame& f, uint8_t final);
// Control-sequence finals of the VT220 row only (vt220_csi.cpp).
bool vt220_da(VtFrame& f, uint8_t b);
bool vt220_media_copy(VtFrame& f, uint8_t b);
bool vt220_private_media_copy(VtFrame& f, uint8_t b);
bool vt220_selective_erase(VtFrame& f, uint8_t b);
bool vt220_soft_reset(VtFrame& f, uint8_t b);
bool vt220_decscl(VtFrame& f, uint8_t b);
bool vt220_column_absolute(VtFrame& f, uint8_t b);
bool vt220_column_relative(VtFrame& f, uint8_t b);
bool vt220_row_absolute(VtFrame& f, uint8_t b);
bool vt220_row_relative(VtFrame& f, uint8_t b);
bool vt220_next_line(VtFrame& f, uint8_t b);
bool vt220_previous_line(VtFrame& f, uint8_t b);
bool vt220_tab_forward_n(VtFrame& f, uint8_t b);
bool vt220_tab_backward(VtFrame& f, uint8_t b);
bool vt220_repeat(VtFrame& f, uint8_t b);
bool vt220_scroll_up(VtFrame& f, uint8_t b);
bool vt220_scroll_down(VtFrame& f, uint8_t b);
bool ansi_ed(VtFrame& f, uint8_t b);
