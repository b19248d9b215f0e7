// Messages of the session (command mode, connection) go to the console as
// teletype text, the way standard output reaches the user's screen.
#pragma once

#include <cstddef>

// printf to the console; any length.
[[gnu::format(printf, 1, 2)]] void session_printf(const char* format, ...);
// Plain text to the console.
void session_puts(const char* text);
void session_write(const char* text, size_t length);

// Printable form of a special character: "^?" for DEL, "off" for 0xFF,
// '^' and the letter for control codes, else the character itself.
const char* printable_char(unsigned char c);
