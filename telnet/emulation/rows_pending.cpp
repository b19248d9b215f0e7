// The VT100 and PXT rows use the NVT handlers until their emulators exist.
#include "telnet/emulation/handlers.h"

int vt100_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int vt100_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
int pxt_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int pxt_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
