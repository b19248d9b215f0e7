// A working test module. Its answers depend on the host's bytes:
//   SEND (1)            -> IS header 0 4 0 0 with "hi" 255 "!" as data, more to come
//   REPLY (2) ... 'B'   -> 1500 data bytes, every tenth 255 (1650 after doubling)
//   REPLY (2) ... 'O'   -> 1500 bytes of 255: too big for the buffer
//   REPLY (2) ... 'F'   -> finished with a failure (-2)
//   anything else       -> finished (0)
#include "telnet/session/auth_module.h"
#include "telnet/session/authmod/authmod_trace.h"

#include <cstring>
#include <string>

extern "C" {

__attribute__((visibility("default"))) int INIT_SEC_CLIENT(const char* principal, void** context) {
    authmod_trace("init_sec %s", principal);
    *context = new std::string(principal);
    return 0;
}

__attribute__((visibility("default"))) int INIT_AUTH_CONTEXT(void* context, const uint8_t* bytes, int count,
                                                            AuthSendFn send) {
    authmod_trace("init_auth %s %d", static_cast<std::string*>(context)->c_str(), count);
    static const uint8_t header[4] = {0, 4, 0, 0};
    if (count > 0 && bytes[0] == 1) {
        const uint8_t data[4] = {'h', 'i', 255, '!'};
        authmod_trace("send%s %d", "", send(header, 4, data, 4));
        return 1;
    }
    char kind = count > 3 ? static_cast<char>(bytes[3]) : 0;
    if (kind == 'B' || kind == 'O') {
        uint8_t data[1500];
        for (int i = 0; i < 1500; ++i) data[i] = (kind == 'O' || i % 10 == 0) ? 255 : static_cast<uint8_t>('a' + i % 26);
        authmod_trace("send%s %d", "", send(header, 4, data, 1500));
        return 1;
    }
    if (kind == 'F') return -2;
    return 0;
}

__attribute__((visibility("default"))) void RELEASE_SEC_CLIENT(void** context) {
    authmod_trace("release%s", "");
    delete static_cast<std::string*>(*context);
    *context = nullptr;
}
}
