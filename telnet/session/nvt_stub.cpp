// Placeholder until the NVT emulator lands.
#include "telnet/emulation/handlers.h"

int nvt_output(const uint8_t*, int count) { return count; }
int nvt_keyboard(const KeyEvent*) { return 0; }
