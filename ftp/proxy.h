// The second (proxy) control connection and server-to-server copies
// (RFC 959 section 5.2: one server passive, the other told its address).
#pragma once

extern int ptflag;   // both servers are transferring
extern int ptabflg;  // interrupts of server-to-server copies

// 1 makes the secondary side current, 0 the primary; a no-op when that
// side is current already.
void pswitch(int flag);
// The copy, called by the transfer engine while the secondary side is
// current; cmd is the primary's command (RETR, STOR, STOU or APPE).
void proxtrans(const char* cmd, const char* local, const char* remote);
// True when text starts with the host-port of a 227 reply: six decimal
// numbers 0-255 joined by commas (RFC 959 section 4.1.2), and no seventh.
// Text after it (a server without parentheses leaves a final ".") is not
// passed on: the PORT is built from the numbers.
bool pasv_valid(const char* text);
// The secondary side's connection is open (for status and quit).
bool proxy_connected();
