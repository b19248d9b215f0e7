// The VT100 row sends VT100/VT52 keys; its output and the PXT row use the
// NVT handlers until their emulators exist.
#include "telnet/emulation/handlers.h"
#include "telnet/emulation/keyboard.h"

int vt100_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int vt100_keyboard(const KeyEvent* key) { return vt100_key(key); }
int pxt_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int pxt_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
