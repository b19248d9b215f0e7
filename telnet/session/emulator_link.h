// The session's side of the emulators' host table.
#pragma once

#include "telnet/emulation/host.h"

// Sends through send_to_host, ends through telnet_exit, traces and logs to
// the session's files, and hands out the TelnetSession fields by reference.
extern const EmulatorHost session_emulator_host;
