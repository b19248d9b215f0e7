// A recording send_to_host for the session fuzz target: what the session
// sends the host is kept in g_sent, in order.
#include "testing/fake_send.h"

#include "telnet/session/send.h"

std::string g_sent;
std::string g_sent_protocol;

int send_to_host(const uint8_t* bytes, int count, int protocol) {
    (protocol ? g_sent_protocol : g_sent).append(reinterpret_cast<const char*>(bytes), count);
    return count;
}
