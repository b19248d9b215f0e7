// The keymap file reader is not part of this build yet: a named keymap
// file cannot be read, and the emulators report it as such.
#include "telnet/emulation/keyboard.h"

int load_keymap(const char*) { return -1; }
