// The VT100 emulator (row "vt100"): its own parser and record, on the
// frame and steps it shares with the VT220 parser, with the VT220's mode
// word layout (vt220.h). No user-defined keys, single shifts, printer or
// colour selection.
#pragma once

#include "telnet/emulation/vt220.h"
#include "telnet/emulation/vt_frame.h"

#include <cstdint>

// Parser states; numbers as the debug traces use them.
enum Vt100Parse : int32_t {
    V1_GROUND = 1,
    V1_ESCAPE = 2,
    V1_CSI = 3,
    V1_CSI_QUOTE = 4,     // CSI ... " awaiting its final
    V1_CSI_PRIVATE = 5,   // first byte after CSI ?
    V1_DEC_PRIVATE = 7,   // CSI ? digit ...
    V1_DCS = 9,           // the next byte is dropped
    V1_DESIGNATE = 11,    // ESC ( or ESC )
    V1_SOFT_RESET = 13,   // CSI !
};

struct Vt100State : VtFrame {
    int32_t state = V1_GROUND;
    bool ignoreSequence = false;          // CSI > ...: consumed to its final, no action
    uint16_t rendition = 0;               // SGR rendition word
    uint16_t monoAttribute = 7;           // SGR result on a monochrome display
    const uint8_t* g[3] = {};             // G0, G1 and the fixed right half G2
    int gl = 0, gr = 2;
    int designationTarget = 0;
    // ESC 7: with the designations of G0-G2 (DEC STD 070).
    bool savedValid = false;
    uint8_t savedAttribute = 7;
    int savedGl = 0, savedGr = 2;
    const uint8_t* savedG[3] = {};
    uint32_t savedModes = 0;
    uint16_t savedRendition = 0;          // rendition SGR builds on after ESC 8
    int16_t savedAutoWrap = 1;            // the screen layer's wrap switch
    CursorPos savedCursor{0, 0};
};

extern Vt100State g_vt100;

int vt100_init();
// Resets the parser record to what a fresh process has (tests).
void vt100_state_clear();
void vt100_show_char(uint8_t b);

// Steps shared by the two parser files.
void vt100_put_shown(uint8_t ch);
void vt100_reset();
void vt100_reply(const char* afterCsi);
void vt100_trace(const char* format);
void vt100_text_clear();
void vt100_csi_byte(uint8_t b);  // states 3, 4, 5, 7 and 13
void vt100_sgr();
