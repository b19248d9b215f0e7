// The interface of an authentication module: a shared object named in the
// profile (application GSS) that exports these three C entry points.
#pragma once

#include <cstdint>

extern "C" {

// The module's way to send an AUTHENTICATION subnegotiation: the header
// goes out as it is, 255 in the data is doubled. 0, or -1 when it did not
// fit or was not sent whole.
typedef int (*AuthSendFn)(const uint8_t* header, int headerLength, const uint8_t* data, int dataLength);

// principal is "TELNET." and the host name. 0 on success, context stored.
typedef int (*InitSecClientFn)(const char* principal, void** context);
// bytes: the host's subnegotiation after the option byte. > 0 more
// exchanges expected; 0 or less finished; -2 finished with a failure.
typedef int (*InitAuthContextFn)(void* context, const uint8_t* bytes, int count, AuthSendFn send);
typedef void (*ReleaseSecClientFn)(void** context);

}
