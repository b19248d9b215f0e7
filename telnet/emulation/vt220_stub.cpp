// Placeholder rows until the VT220/ANSI emulator lands.
#include "telnet/emulation/handlers.h"

// The VT220 and ANSI entry points forward their arguments unchanged to the NVT handlers and return
// their results.
int vt220_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int vt220_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
int ansi_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int ansi_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
