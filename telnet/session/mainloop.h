// The main loop of telnet: terminal mode (keys to the emulator) and command
// mode (the prompt), switched by the escape character.
#pragma once

#include "platform/console.h"

#include <cstdint>

// Runs terminal mode and command mode in turn while a connection is open;
// result is what the first command_loop returned.
void main_loop(int result);

// Polls the keyboard every 100 ms and hands keys on until the escape
// character is typed.
void terminal_key_loop();

// Handles one key of terminal mode; returns 1 for the escape character.
// send is the way special characters reach the host (send_to_host).
int terminal_key(const KeyEvent& key, int (*send)(const uint8_t* bytes, int count, int protocol));
