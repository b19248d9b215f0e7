// telnet's own list of environment variables offered to the host.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t {
    ENV_EXPORTED = 0x01,
    ENV_REQUESTED = 0x80,  // named by the host's SEND
};

struct EnvVar {
    EnvVar* next = nullptr;
    EnvVar* prev = nullptr;
    std::string name;
    std::string value;
    uint32_t flags = 0;
};

// Sentinel of the circular list; new entries go to the front.
extern EnvVar g_env_head;

// Fill the list from the process environment (entries not exported).
void env_load_process(char** environment);
// Define the variables of an -e list (TelnetSession::environArgument).
void env_load_option(const char* text);

EnvVar* env_find(const char* name);
void env_define(const char* name, const char* value);
void env_undefine(const char* name);
void env_export(const char* name, int on);
void env_mark_requested(const char* name);
void env_clear_requested();
// Removes every entry.
void env_clear();
