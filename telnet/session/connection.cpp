// open: host word, lookup, service, connect (each address in turn), the
// receive thread and our first option offers.
#include "telnet/session/connection.h"

#include "platform/sock.h"
#include "telnet/emulation/message_box.h"
#include "telnet/emulation/screen.h"
#include "telnet/session/cmd_open_words.h"
#include "telnet/session/exit.h"
#include "telnet/session/net_seam.h"
#include "telnet/session/session_print.h"
#include "telnet/session/telnet_protocol.h"
#include "telnet/session/telnet_session.h"

#include <netinet/in.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int new_socket() {
    int fd = sockcore::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) fatal_socket("%s: %s", "Telnet : Socket error");
    // Urgent data (the DM of a Synch, RFC 854) stays in the byte stream,
    // where the engine drops the DM as a command.
    int on = 1;
    sockcore::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    return fd;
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
    std::vector<uint32_t> addresses;
    uint32_t a = net_inet_addr(word.c_str());
    if (a != INADDR_NONE) {
        addresses.push_back(a);
        std::snprintf(s.hostName, sizeof s.hostName, "%s", word.c_str());
    } else {
        std::string official;
        if (!net_gethostbyname(word.c_str(), &official, &addresses)) return refuse("Unkown host :", word.c_str());
        std::snprintf(s.hostName, sizeof s.hostName, "%s", official.c_str());
    }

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

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    int fd = new_socket();
    for (size_t i = 0;; ++i) {
        to.sin_addr.s_addr = addresses[i];
        if (net_connect(fd, &to) == 0) break;
        int err = sockcore::sock_error();
        if (i + 1 >= addresses.size()) {
            sockcore::sock_close(fd);
            sockcore::sock_set_error(err);
            if (s.exitOnError) fatal_socket("%s %s", "Telnet connect: ");
            return refuse_text(std::string("Telnet connect:  ") + sockcore::sock_strerror(err) + "\n");
        }
        session_printf("%s %s: ", "Telnet: Connect to address :", net_inet_ntoa(addresses[i]).c_str());
        session_printf("TELNET: %s\n", sockcore::sock_strerror(err));
        sockcore::sock_close(fd);
        session_printf("%s %s\n", "Trying...", net_inet_ntoa(addresses[i + 1]).c_str());
        con_refresh();
        fd = new_socket();
    }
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
