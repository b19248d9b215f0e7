// The debug trace (hex dump of every block sent and received) and the log
// of screen output.
#pragma once

#include <cstdint>
#include <cstdio>

// direction 1: sent, 0: received. Writes only while TelnetSession::traceOn
// (read under traceLock, where the command that turns it writes it).
void trace_dump(int direction, const uint8_t* bytes, int count);
// One displayed character to the log file while TelnetSession::logOn.
void log_char(uint8_t ch);
// Opens name for appending, created with mode 0600 (a trace holds typed
// passwords). nullptr on failure.
FILE* session_open_append(const char* name);
// Flushes and closes the trace and log files that are open (at exit).
void trace_close_files();
