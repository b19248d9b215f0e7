// AUTHENTICATION (RFC 2941): module selection and the exchange with it.
#pragma once

#include <cstdint>

// The host's AUTHENTICATION subnegotiation, bytes after the option byte.
// 0, or -1 when the module ended with a failure.
int auth_subneg(const uint8_t* bytes, int count);
// Releases the context, unloads the module and makes authentication
// possible again (at close).
void auth_reset();
// Send callback offered to modules.
extern "C" int auth_send(const uint8_t* header, int headerLength, const uint8_t* data, int dataLength);
// 0 none yet, > 0 a module is working, < 0 finished or off.
int auth_state();
