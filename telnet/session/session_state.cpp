/*
 * Defines the one session record that the telnet modules share.
 */
#include "telnet/session/telnet_session.h"

TelnetSession g_session;
