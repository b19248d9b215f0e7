// Terminal console back end: keeps the cell array itself and renders it on
// the user's terminal (the sequences of its terminfo entry), one
// write per refresh and only for cells that changed. Cell characters are
// shown as their code page 437 (or 850) glyphs in UTF-8, so no byte from a
// host reaches the terminal as a control sequence. Keys are read in a
// non-canonical, no-echo mode that keeps Ctrl-C as the interrupt signal.
#pragma once

#include "platform/console.h"

extern const ConsoleOps terminal_console_ops;

// Opens /dev/tty (else standard input and output when they are a
// terminal), sets the raw keyboard mode, clears the normal screen (lines
// the host scrolls off the whole screen go into the terminal's history;
// the host's alternate screen is drawn on the terminal's) and installs the
// back end as g_console. The terminal type is $TERM, read at
// open. False when there is no terminal.
// The terminal is restored at exit() and on SIGTERM, SIGHUP, SIGINT (while
// its action is the default), SIGQUIT and the fatal signals.
bool console_terminal_open();

// The same on given descriptors (tests: a pseudo-terminal or a pipe). When
// in_fd is not a terminal no mode is set; when out_fd has no size the
// screen is 80 x 25.
bool console_terminal_open_fds(int in_fd, int out_fd);

// Restores the terminal (mode, cursor, attributes, keypad, alternate
// screen) and leaves the last screen on it, the cursor below. Idempotent;
// safe to call from a signal handler.
void console_terminal_close();

// At the next close on the alternate screen, the screen's text is written
// to the normal screen after it is left, so the last screen stays
// readable (on the normal screen it stays anyway).
void console_terminal_keep_screen();

// After the window changed: the screen becomes rows x cols (a supported
// size) without asking the terminal to resize. What it showed is kept from
// the top left (rows move up when the cursor's row would fall off the
// bottom); the cursor stays where it was, within the new size. False when
// the console is not the terminal's.
bool console_terminal_fit(int rows, int cols);

// Around a subshell or another program on the same terminal: suspend gives
// the terminal back as it was at open (normal screen, cooked mode); resume
// takes it again and repaints the whole screen at the next refresh.
void console_terminal_suspend();
void console_terminal_resume();

// fn(rows, cols) is called from kbd_read_key on the calling thread after
// the terminal changed its size (SIGWINCH). nullptr removes it.
void console_terminal_on_resize(void (*fn)(int rows, int cols));

// Bytes written to the terminal since open (for measurements).
unsigned long long console_terminal_bytes_written();
