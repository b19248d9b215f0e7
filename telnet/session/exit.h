// The one exit path of telnet: every way the program ends comes here.
#pragma once

// Runs the registered clean-up (terminal restored, trace and log flushed)
// once, then ends the process. status -1 ends with 255.
[[noreturn]] void telnet_exit(int status);

// Clean-up run by telnet_exit, in reverse order of registration (at most 8).
void telnet_at_exit(void (*fn)());

// The message that ends the program (the last one given wins): written to
// the error stream by telnet_exit after the terminal is restored.
void telnet_exit_note(const char* text);
