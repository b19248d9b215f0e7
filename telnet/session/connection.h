// The connection of telnet: open, close, quit, the receive thread.
#pragma once

// Handlers of the open, close and quit commands (they read
// TelnetSession::words). open returns 0x2000 when connected, else 0.
int telnet_open();
// Text of the last failed open (empty after a successful one).
const char* telnet_open_error();
int telnet_close();
int telnet_quit();

// Installs the interrupt-signal handling of the session (start-up step 12):
// Ctrl-C sends an urgent interrupt to the host; SIGTERM and SIGHUP end the
// program through telnet_exit.
void connection_install_signals();

// Starts the receive thread on the connected TelnetSession::socket.
// false when it cannot be created.
bool receive_start();
// Stops and joins the receive thread (socket shut down first, so a
// blocked recv returns). Safe when none runs.
void receive_stop();
// Sets commandMode and returns once the receive thread is between blocks:
// nothing it draws can land after this returns until commandMode is 0.
void receive_pause();

// Clears the screen with the attribute saved at start and homes the cursor.
void session_clear_screen();
// Display mode found at start back, screen cleared, cursor home.
void session_restore_screen();
