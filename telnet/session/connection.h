// The connection of telnet: open, close, quit, the receive thread.
#pragma once

// Handlers of the open, close and quit commands (they read
// TelnetSession::words). open returns 0x2000 when connected, else 0.
int telnet_open();
int telnet_close();
int telnet_quit();

// Installs the interrupt-signal handling of the session (start-up step 12).
void connection_install_signals();
