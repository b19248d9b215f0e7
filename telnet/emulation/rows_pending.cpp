// The PXT row uses the NVT handlers until its emulator exists.
#include "telnet/emulation/handlers.h"

int pxt_output(const uint8_t* bytes, int count) { return nvt_output(bytes, count); }
int pxt_keyboard(const KeyEvent* key) { return nvt_keyboard(key); }
