// open: host word, lookup (IPv4 and IPv6), service, connect (Happy
// Eyeballs over the addresses, interruptible and time-limited), the receive
// thread and our first option offers.
#include "telnet/session/connection.h"

#include "platform/connect_list.h"
#include "platform/console.h"
#include "platform/profile.h"
#include "platform/sock.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/cmd_open_words.h"
#include "telnet/session/exit.h"
#include "telnet/session/net_seam.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

char g_open_error[300] = "";

// A failed open: fatal with -s (screen restored first); otherwise printed,
// kept for telnet_open_error, and back to the prompt with no host left
// over for the next open.
int refuse_text(const std::string& text) {
    TelnetSession& s = g_session;
    std::snprintf(g_open_error, sizeof g_open_error, "%s", text.c_str());
    if (s.exitOnError) {
        session_restore_screen();
        message_box(text.c_str(), 1, 0);
    }
    session_puts(text.c_str());
    s.hostName[0] = 0;
    return 0;
}

bool is_telnet_port(long port) {
    const int telnet = net_service_port("telnet");
    return port == (telnet > 0 ? telnet : 23);
}

int refuse(const char* what, const char* word) { return refuse_text(std::string(what) + " " + word + "\n"); }

[[noreturn]] void fatal_socket(const char* format, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, format, what, sockcore::sock_strerror(sockcore::sock_error()));
    session_restore_screen();
    message_box(text, 1, 0);
    telnet_exit(-1);  // not reached: the box ends the program
}

// The host word: a name left by the command line, else the first typed
// operand (open host [port]), else asked for.
bool host_word(const OpenWords& typed, std::string* word) {
    TelnetSession& s = g_session;
    if (s.hostName[0]) {
        *word = s.hostName;
        return true;
    }
    if (typed.host) {
        *word = typed.host;
        return true;
    }
    session_printf("%s ", "Connect to :");
    char line[kCommandLineMax + 2] = "";
    read_command_line(line);
    size_t n = std::strcspn(line, " \t\r\n");
    if (n == 0) {
        session_puts("Usage: open host-name [port]\n");
        return false;
    }
    word->assign(line, n);
    return true;
}

// The addresses of the host word in the order to try them. IPv4 goes
// through the SOCKS library's lookup (its rules may name other name
// servers); IPv6 through the resolver's AAAA lookup, which SOCKS v4 never
// carries. IPv6 comes first when this host has a global IPv6 address to
// send from (RFC 6724 rules 1 and 6), else IPv4.
bool lookup_host(const char* word, std::string* official, std::vector<ntk::ConnectTarget>* out) {
    out->clear();
    std::vector<uint32_t> v4;
    std::vector<sockaddr_in6> v6;
    uint32_t a = net_inet_addr(word);
    if (a != INADDR_NONE) {
        v4.push_back(a);
        *official = word;
    } else {
        if (std::strchr(word, ':') == nullptr) net_gethostbyname(word, official, &v4);
        net_gethostbyname6(word, official, &v6);
        if (v4.empty() && v6.empty()) return false;
    }
    auto add4 = [&] {
        for (uint32_t x : v4) {
            ntk::ConnectTarget t{};
            auto* sin = reinterpret_cast<sockaddr_in*>(&t.addr);
            sin->sin_family = AF_INET;
            sin->sin_addr.s_addr = x;
            t.len = sizeof *sin;
            out->push_back(t);
        }
    };
    auto add6 = [&] {
        for (const sockaddr_in6& x : v6) {
            ntk::ConnectTarget t{};
            std::memcpy(&t.addr, &x, sizeof x);
            t.len = sizeof x;
            out->push_back(t);
        }
    };
    if (!v6.empty() && ntk::host_has_global_ipv6()) {
        add6();
        add4();
    } else {
        add4();
        add6();
    }
    return true;
}

void set_port(ntk::ConnectTarget* t, uint16_t port) {
    if (t->addr.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&t->addr)->sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6*>(&t->addr)->sin6_port = htons(port);
}

std::string address_text(const ntk::ConnectTarget& t) {
    char buf[INET6_ADDRSTRLEN] = "?";
    if (t.addr.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&t.addr)->sin_addr, buf, sizeof buf);
    else
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&t.addr)->sin6_addr, buf, sizeof buf);
    return buf;
}

// The connect's socket calls (each attempt on a thread of its own).
int open_attempt(int family, int* err) {
    const int fd = sockcore::socket(family, SOCK_STREAM, 0);
    if (fd < 0) {
        *err = sockcore::sock_error();
        return -1;
    }
    // Urgent data (the DM of a Synch, RFC 854) stays in the byte stream,
    // where the engine drops the DM as a command.
    int on = 1;
    sockcore::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    return fd;
}
int connect_attempt(int fd, const sockaddr* to, socklen_t len) {
    return net_connect_any(fd, to, len) == 0 ? 0 : sockcore::sock_error();
}
void abort_attempt(int fd) { sockcore::shutdown(fd, 2); }
void close_attempt(int fd) { sockcore::sock_close(fd); }

struct ConnectCtx {
    uint8_t escape;  // the escape character ends the wait as Ctrl-C does
};

// Ctrl-C or the escape character typed while the connect waits; keys
// typed ahead stay queued for the session.
bool connect_cancelled(void* ctx) {
    const uint8_t escape = static_cast<ConnectCtx*>(ctx)->escape;
    std::lock_guard g(g_screen.keyboardLock);
    return kbd_take_key(0x03, escape) == 1;
}

void connect_failed(void*, const ntk::ConnectTarget& t, int err, bool more) {
    if (!more) return;  // the last failure is the open's own message
    session_printf("%s %s: ", "Telnet: Connect to address :", address_text(t).c_str());
    session_printf("TELNET: %s\n", sockcore::sock_strerror(err));
    con_refresh();
}

// The time limit of a connect: NTKIT.INI [TELNET] CONNECTTIMEOUT, seconds
// (0: the kernel's own limit). 30 s by default.
int connect_timeout_ms() {
    char value[32];
    if (ntk::profile_read_etc("TELNET", "CONNECTTIMEOUT", value, sizeof value) > 0) {
        const long v = std::atol(value);
        if (v >= 0 && v <= 86400) return static_cast<int>(v * 1000);
    }
    return 30000;
}
}  // namespace

const char* telnet_open_error() { return g_open_error; }

int telnet_open() {
    TelnetSession& s = g_session;
    g_open_error[0] = 0;
    if (s.toggleFlags & TOGGLE_CONNECTED) {
        session_printf("%s %s\n", "?Already connected to", s.hostName);
        return 0;
    }
    s.toggleFlags &= ~(TOGGLE_CONNECTED | TOGGLE_TTYPE_DONE);

    OpenWords typed;
    if (open_words(s.words, s.wordCount, &typed) < 0) {
        session_puts("Usage: open host-name [port]\n");
        return 0;
    }
    std::string word;
    if (!host_word(typed, &word)) return 0;
    if (word.size() >= sizeof s.hostName) return refuse("Unkown host :", word.c_str());

    // Shown while the name is looked up and the connect waits.
    session_printf("Trying %s...\n", word.c_str());
    con_refresh();
    std::vector<ntk::ConnectTarget> targets;
    std::string official;
    if (!lookup_host(word.c_str(), &official, &targets)) return refuse("Unkown host :", word.c_str());

    long port = s.port;
    bool telnetPort = false;
    if (typed.port) {
        // A typed port is the user's latest word: it wins over -p.
        port = open_port_word(typed.port);
        if (port < 0) return refuse("Bad port number :", typed.port);
        telnetPort = is_telnet_port(port);
    } else if (port == -1) {
        int p = net_service_port(s.serviceName);
        if (p < 0) {
            std::snprintf(s.messageText, sizeof s.messageText, "Error: %.81s is an unknown service.", s.serviceName);
            message_box(s.messageText, 1, 0);
            return 0;
        }
        telnetPort = is_telnet_port(p);
        port = p;
    } else if (port < 1 || port > 65535) {
        return refuse("Bad port number :", std::to_string(port).c_str());
    } else {
        telnetPort = is_telnet_port(port);
    }

    for (ntk::ConnectTarget& t : targets) set_port(&t, static_cast<uint16_t>(port));
    ConnectCtx ctx{s.escapeChar};
    const ntk::ConnectOps ops{open_attempt, connect_attempt, abort_attempt, close_attempt,
                              connect_cancelled, connect_failed, &ctx};
    const ntk::ConnectResult r = ntk::connect_list(targets.data(), targets.size(), ops, connect_timeout_ms());
    if (r.status != ntk::ConnectStatus::connected) {
        char text[400];
        if (r.status == ntk::ConnectStatus::failed) {
            sockcore::sock_set_error(r.error);
            if (s.exitOnError) fatal_socket("%s %s", "Telnet connect: ");
            return refuse_text(std::string("Telnet connect:  ") + sockcore::sock_strerror(r.error) + "\n");
        }
        std::snprintf(text, sizeof text, "Telnet connect: %s port %ld: %s\n", word.c_str(), port,
                      r.status == ntk::ConnectStatus::timed_out ? "Connection timed out" : "Interrupted");
        return refuse_text(text);
    }
    std::snprintf(s.hostName, sizeof s.hostName, "%s", official.c_str());
    const int fd = r.fd;
    s.socket = static_cast<int16_t>(fd);

    session_clear_screen();
    session_printf("%s %s\n", "Connected to :", s.hostName);
    session_printf("Escape character is '%s'\n", printable_char(s.escapeChar));

    // Our offers and the connected bit are in place before the receive
    // thread can see the host's answers.
    s.toggleFlags |= TOGGLE_CONNECTED;
    // On another port (a mail or web server, say) we only answer: a server
    // that is not telnet must not get option bytes it never asked for.
    if (telnetPort) {
        offer_option(OPT_NAWS);
        if (s.environOffered) offer_option(OPT_ENVIRON);
    }
    if (!receive_start()) {
        s.toggleFlags &= ~TOGGLE_CONNECTED;
        sockcore::sock_close(fd);
        session_printf("%s\n", "Telnet Internal Error : Unable to create Receive thread");
        return 0;
    }
    return TOGGLE_CONNECTED;
}
