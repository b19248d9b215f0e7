// Placeholders for the session modules still to land. Each one is deleted
// from here when its real implementation is added.
#include "telnet/session/commands.h"
#include "telnet/session/connection.h"
#include "telnet/session/environ.h"
#include "telnet/session/send.h"

void env_load_process(char**) {}
void env_load_option(const char*) {}
void connection_install_signals() {}
int command_loop(int) { return 0; }
int telnet_open() { return 0; }
int telnet_close() { return 0; }
int telnet_quit() { return 0; }
int send_to_host(const uint8_t*, int count, int) { return count; }
