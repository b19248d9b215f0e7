// Authentication modules: the first offered type whose module loads and
// exports the three entry points gets the exchange; otherwise the refusal
// (IS NULL) is sent and authentication stays off for the connection.
#include "telnet/session/auth.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "telnet/session/auth_module.h"
#include "telnet/session/send.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <array>
#include <string>

namespace {

// Answers the host's AUTHENTICATION subnegotiations through a loaded module. In state 0,
// auth_subneg picks a module and has it create a context; it then hands the bytes to the module,
// which replies by calling auth_send. The module's result becomes g_auth_state: above 0, the same
// module and context serve the next subnegotiation, otherwise both are given up. A negative state
// makes auth_subneg ignore its input until auth_reset puts it back to 0.
constexpr int kAuthBufferSize = 2048;

// The three function pointers lead into the loaded module, so they are usable only while the
// module member holds it.
struct AuthModule {
    ntk::Module module;
    InitSecClientFn initSec = nullptr;
    InitAuthContextFn initAuth = nullptr;
    ReleaseSecClientFn release = nullptr;
    void* context = nullptr;
    bool haveContext = false;
};

int g_auth_state = 0;
AuthModule g_auth;
uint8_t g_auth_buffer[kAuthBufferSize];

struct TypeKey {
    uint8_t type;
    const char* key;
};
constexpr std::array<TypeKey, 6> kTypeKeys{{
    {1, "TNKERBEROSV4DLL"},
    {2, "TNKERBEROSV5DLL"},
    {3, "TNSPXDLL"},
    {4, "TNKRYPTODLL"},
    {6, "TNRSADLL"},
    {10, "TNLOKIDLL"},
}};

const char* key_of(uint8_t type) {
    for (const TypeKey& t : kTypeKeys)
        if (t.type == type) return t.key;
    return nullptr;
}

// g_auth is filled only once all three symbols are found, so a candidate that fails leaves it
// untouched for the next type.
bool try_module(const char* key) {
    char name[256];
    if (ntk::profile_read_etc("GSS", key, name, sizeof name) <= 0) return false;
    ntk::Module m = ntk::module_load(name);
    if (!m) return false;
    auto initSec = reinterpret_cast<InitSecClientFn>(m.symbol("INIT_SEC_CLIENT"));
    auto initAuth = reinterpret_cast<InitAuthContextFn>(m.symbol("INIT_AUTH_CONTEXT"));
    auto release = reinterpret_cast<ReleaseSecClientFn>(m.symbol("RELEASE_SEC_CLIENT"));
    if (!initSec || !initAuth || !release) return false;  // m unloads here
    g_auth.module = std::move(m);
    g_auth.initSec = initSec;
    g_auth.initAuth = initAuth;
    g_auth.release = release;
    return true;
}

// Reads (type, modifier) pairs after the first byte; each listed type is
// tried once, an unlisted type ends the search.
bool select_module(const uint8_t* bytes, int count) {
    std::array<bool, 256> tried{};
    // Byte 0 is not part of a pair. With bytes 1, 2, 0, 2, 2, 1, 0 the types read are 2, 2 and 1:
    // the second 2 is skipped, and 1 is reached only if the module for 2 was not usable.
    for (int i = 1; i < count; i += 2) {
        uint8_t type = bytes[i];
        const char* key = key_of(type);
        if (!key) return false;
        if (tried[type]) continue;
        tried[type] = true;
        if (try_module(key)) return true;
    }
    return false;
}

void unload() {
    // The release function is code inside the module, so it has to run before the assignment below
    // drops the module.
    if (g_auth.haveContext && g_auth.release) g_auth.release(&g_auth.context);
    g_auth = AuthModule{};
}

void refuse() {
    static constexpr uint8_t kNull[4] = {0, 0, 0, 0};  // IS, NULL type (RFC 2941)
    auth_send(kNull, 4, nullptr, 0);
}

}  // namespace

extern "C" int auth_send(const uint8_t* header, int headerLength, const uint8_t* data, int dataLength) {
    uint8_t* b = g_auth_buffer;
    int n = 0;
    auto room = [&](int more) { return n + more <= kAuthBufferSize; };
    if (headerLength < 0 || dataLength < 0 || !room(3 + headerLength + 2)) return -1;
    b[n++] = TN_IAC;
    b[n++] = TN_SB;
    b[n++] = OPT_AUTH;
    for (int i = 0; i < headerLength; ++i) b[n++] = header[i];
    for (int i = 0; i < dataLength; ++i) {
        int need = data[i] == TN_IAC ? 2 : 1;
        // The 2 keeps space for the closing IAC SE. With a 4-byte header, 1500 data bytes of which
        // 150 are 255 take 3 + 4 + 1650 + 2 = 1659 of the 2048; 1500 bytes of 255 would need 3000
        // for the data alone, so the result is -1 and nothing is sent.
        if (!room(need + 2)) return -1;
        b[n++] = data[i];
        if (data[i] == TN_IAC) b[n++] = TN_IAC;
    }
    b[n++] = TN_IAC;
    b[n++] = TN_SE;
    return send_to_host(b, n, SEND_PROTOCOL) == n ? 0 : -1;
}

int auth_state() { return g_auth_state; }

void auth_reset() {
    unload();
    g_auth_state = 0;
}

int auth_subneg(const uint8_t* bytes, int count) {
    if (g_auth_state < 0) return 0;
    if (g_auth_state == 0) {
        std::string principal = std::string("TELNET.") + g_session.hostName;
        if (!select_module(bytes, count) || g_auth.initSec(principal.c_str(), &g_auth.context) != 0) {
            unload();
            refuse();
            g_auth_state = -1;
            return 0;
        }
        // Set only after initSec returned 0, so that unload never releases a context whose
        // creation failed.
        g_auth.haveContext = true;
    }
    g_auth_state = g_auth.initAuth(g_auth.context, bytes, count, auth_send);
    if (g_auth_state <= 0) {
        int result = g_auth_state;
        unload();
        if (result == 0) g_auth_state = -1;  // finished: further subnegotiations are ignored
        return result == -2 ? -1 : 0;
    }
    return 0;
}
