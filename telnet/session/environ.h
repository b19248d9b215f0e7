// telnet's own list of environment variables offered to the host.
#pragma once

// Fill the list from the process environment (entries not exported).
void env_load_process(char** environment);
// Define the variables of an -e list (TelnetSession::environArgument).
void env_load_option(const char* text);
