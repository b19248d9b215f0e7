#pragma once

#include <string>

extern std::string g_sent;           // user data sent (protocol 0)
extern std::string g_sent_protocol;  // protocol bytes sent (protocol 1)
