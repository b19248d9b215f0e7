// The PXT row: a workstation console terminal with a small ANSI-style
// command set. Parameters are kept on a last-in, first-out stack; received
// bytes are dispatched through two 256-entry handler tables (ground state
// and control-sequence final bytes). It answers nothing.
#pragma once

#include "platform/console.h"
#include "telnet/emulation/screen.h"
#include "telnet/emulation/utf8_host.h"

#include <cstdint>

enum : int32_t { PXT_GROUND = 1, PXT_ESCAPE = 2, PXT_CSI = 3, PXT_CHARSET = 4 };

constexpr int kPxtStackSize = 19;

struct PxtState {
    int32_t state = PXT_GROUND;
    int32_t stack[kPxtStackSize] = {};   // parameters, last in first out
    int stackCount = 0;                  // entries in use
    bool digitSeen = false;              // a digit since the last push
    int32_t value = 0;                   // the number being collected (saturates)
    uint16_t rendition = 7;              // attribute word of the screen layer
    bool lineDrawing = false;            // ESC ( 0 in force
    bool reverseSeen = false;            // SGR 7 since SGR 0: line drawing in bold
    int firstRow = 0, lastRow = 24;
    int firstColumn = 0, lastColumn = 79;
    int scrollTop = 0, scrollBottom = 24;  // the whole screen; nothing changes them
    bool tabStops[kMaxColumns] = {};
    Utf8Decoder utf8;                    // UTF-8 host mode: the character being read
};

extern PxtState g_pxt;

// Limits, tab stops and wrapping; with keymap, the keymap step too (a
// failed load ends the program).
void pxt_init(bool keymap);
// The window changed: limits, scrolling region and default tab stops of
// the new size (the screen itself is kept).
void pxt_resize();
int pxt_output(const uint8_t* bytes, int count);
int pxt_key(const KeyEvent* event);
