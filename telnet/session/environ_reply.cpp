// ENVIRON (RFC 1408, option 36) and NEW-ENVIRON (RFC 1572, option 39):
// the host's SEND requests and our IS replies. Only exported variables are
// ever sent; a name the host asks for is marked as requested.
#include "telnet/session/telnet_protocol.h"

#include "telnet/session/environ.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_session.h"

#include <strings.h>

#include <cctype>
#include <string>

namespace {

constexpr uint8_t kIs = 0;
constexpr uint8_t kSend = 1;
constexpr uint8_t kVar = 0;       // RFC 1572 codes
constexpr uint8_t kValue = 1;
constexpr uint8_t kEsc = 2;
constexpr uint8_t kUserVar = 3;
constexpr size_t kNameMax = 254;  // longer names are not sent

// Option 36 has two conventions for VAR and VALUE (RFC 1571): many hosts
// use VAR 1 and VALUE 0; the codes follow what the host's requests show.
bool g_var_is_zero = false;

// RFC 1572 names of the well-known variables (sent as VAR, others USERVAR).
bool well_known(const std::string& name) {
    for (const char* n : {"USER", "JOB", "ACCT", "PRINTER", "SYSTEMTYPE", "DISPLAY"})
        if (strcasecmp(n, name.c_str()) == 0) return true;
    return false;
}

// Appends text with the codes escaped (ESC) and 255 doubled (IAC IAC).
void put_text(std::string& out, const std::string& text) {
    for (unsigned char c : text) {
        if (c <= kUserVar) out += static_cast<char>(kEsc);
        out += static_cast<char>(c);
        if (c == TN_IAC) out += static_cast<char>(TN_IAC);
    }
}

bool name_fits(const std::string& name) {
    if (name.size() <= kNameMax) return true;
    session_printf("The definition of %s is too long.\n", name.c_str());
    return false;
}

// One variable: VAR NAME VALUE value, the name made upper case.
void put_variable(std::string& out, int option, EnvVar* e) {
    for (char& c : e->name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    uint8_t var, value;
    if (option == OPT_NEW_ENVIRON) {
        var = well_known(e->name) ? kVar : kUserVar;
        value = kValue;
    } else {
        var = g_var_is_zero ? 0 : 1;
        value = g_var_is_zero ? 1 : 0;
    }
    out += static_cast<char>(var);
    put_text(out, e->name);
    out += static_cast<char>(value);
    put_text(out, e->value);
}

int send_is(int option, const std::string& body) {
    return send_subneg(option, kIs, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
}

// Reads the names of a SEND list, marking those that exist. -1 for a list
// that is not made of type codes and names.
int read_request(int option, const uint8_t* p, int n) {
    int i = 0;
    while (i < n) {
        uint8_t type = p[i++];
        if (type != kVar && type != kValue && type != kUserVar) return -1;
        if (option == OPT_NEW_ENVIRON && type == kValue) return -1;
        if (option == OPT_ENVIRON && type != kUserVar) g_var_is_zero = type == 0;
        std::string name;
        while (i < n && p[i] != kVar && p[i] != kValue && p[i] != kUserVar) {
            if (p[i] == kEsc && i + 1 < n) ++i;
            name += static_cast<char>(p[i++]);
        }
        if (!name.empty()) env_mark_requested(name.c_str());
    }
    return 0;
}

}  // namespace

void environ_reset() { g_var_is_zero = false; }

int environ_subneg(int option, const uint8_t* data, int length) {
    if (length < 1 || data[0] != kSend) return option == OPT_ENVIRON ? -1 : 0;
    if (read_request(option, data + 1, length - 1) < 0) return -1;

    bool sent = false;
    std::string body;
    for (EnvVar* e = g_env_head.next; e && e != &g_env_head; e = e->next) {
        if (!(e->flags & ENV_EXPORTED) || !name_fits(e->name)) continue;
        if (option == OPT_ENVIRON) {
            // One IS message per variable.
            std::string one;
            put_variable(one, option, e);
            if (send_is(option, one) < 0) return -1;
            sent = true;
        } else {
            put_variable(body, option, e);
        }
    }
    if (option == OPT_NEW_ENVIRON || !sent) return send_is(option, body);
    return 0;
}

int environ_send_variable(const char* name) {
    const TelnetSession& s = g_session;
    int option = (s.optionsEnabled & OPTBIT_ENVIRON) ? OPT_ENVIRON : OPT_NEW_ENVIRON;
    EnvVar* e = env_find(name);
    if (!e) return -2;
    if (!name_fits(e->name)) return -1;
    std::string body;
    put_variable(body, option, e);
    return send_is(option, body);
}
