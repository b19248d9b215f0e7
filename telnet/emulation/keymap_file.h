// The keymap configuration file (telnet -f): key definitions, four terminal
// switches, screen colours and the national keyboard type, read for one
// emulator family each time an emulator starts.
#pragma once

#include "telnet/emulation/keyboard.h"

#include <string>
#include <string_view>

// Row of the stanza table chosen by the last load: 0 VT100, 1 VT220,
// 3 ANSI, 4 PXT.
extern int keymapFamily;

// The scan code a key position (0-126) is filed under in a plane
// (KEYMAP_NORMAL ... KEYMAP_ALTGR) for a keyboard type; 0 when the key
// cannot be redefined there.
int keymap_scan_code(int position, int plane, int keyboardType);

// A keymap line's value (the text from its third field to the line end)
// as a definition. False when the value is refused. In the VT100 family
// the function keys PF5-PF20, [Next] and [Previous] are refused.
bool keymap_parse_value(std::string_view value, bool vt100Family, KeyDefinition& def);

// One physical line of a keymap file as the code page 850 text the loader
// reads: the line end (LF or CR LF) removed and, when the line is UTF-8,
// its characters converted (one byte each; a character code page 850 lacks
// becomes '?'). Lines that are not valid UTF-8 are taken as code page 850.
std::string keymap_line_text(std::string_view raw);

// The connection ended: the next refused keymap line is asked about again.
void keymap_file_forget_answers();
