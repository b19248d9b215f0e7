// The passive data connection: the client connects to an address the
// server names (EPSV first, then PASV), so no port has to be reachable on
// the client's side of a NAT or firewall.
#include <arpa/inet.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>

#include "ftp/ftp_var.h"
#include "ftp/net.h"
#include "ftp/pasv.h"

int passivemode = PASSIVE_AUTO;
int epsv4 = 1;
int epsv4bad = 0;
int pasvtrust = 0;
int data_passive = 0;

namespace {
// A command whose reply is shown only when debugging: a refused EPSV is
// normal on older servers and not worth a line on every transfer.
int quiet_command(const char* verb) {
    int oldverbose = verbose;
    if (!debug) verbose = -1;
    int cls = command("%s", verb);
    verbose = oldverbose;
    return cls;
}

// 500-502: the server does not know the command at all.
bool not_understood() { return code >= 500 && code <= 502; }

// A direct connection (IPv6: no SOCKS relay carries it).
int connect_data6(const sockaddr_in6& to) {
    data = net_socket_family(AF_INET6);
    if (data < 0) {
        net_perror("ftp: socket");
        return -1;
    }
    if (net_connect_any(data, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        net_perror("ftp: connect (data)");
        net_close(data);
        data = -1;
        return -1;
    }
    data_passive = 1;
    return 0;
}

// IPv6 has only the extended forms (RFC 2428): EPSV, and EPRT for active.
PassiveResult passive_open6() {
    int cls = command("EPSV");
    uint16_t port = 0;
    if (cls == 2 && code == 229 && parse_epsv_reply(reply_string, &port)) {
        sockaddr_in6 to = hisctladdr6;
        to.sin6_port = htons(port);
        return connect_data6(to) == 0 ? PassiveResult::Connected : PassiveResult::Failed;
    }
    if (!connected) return PassiveResult::Failed;
    if (passivemode == PASSIVE_AUTO) return PassiveResult::UseActive;
    std::printf("Passive mode refused.\n");
    return PassiveResult::Failed;
}

int connect_data(const sockaddr_in& to) {
    data = net_socket();
    if (data < 0) {
        net_perror("ftp: socket");
        return -1;
    }
    if ((options & 1) && net_setsockopt(data, SOL_SOCKET, SO_DEBUG, 1) < 0) {
        net_perror("ftp: setsockopt (ignored)");
    }
    // Through the SOCKS rules: a relay carries it with CONNECT when they say so.
    if (net_rconnect(data, to) < 0) {
        net_perror("ftp: connect (data)");
        net_close(data);
        data = -1;
        return -1;
    }
    data_addr = to;
    data_passive = 1;
    return 0;
}

// The address of a 227 reply, or the server's own when it names another
// one: a server behind NAT names its private address, and a hostile one
// could point the connection at a third host (FTP bounce, RFC 2577).
bool pasv_target(sockaddr_in* to) {
    uint8_t h[6];
    if (!parse_pasv_address(pasv, h)) return false;
    *to = hisctladdr;
    std::memcpy(&to->sin_port, h + 4, 2);
    in_addr named{};
    std::memcpy(&named, h, 4);
    if (named.s_addr != hisctladdr.sin_addr.s_addr) {
        if (pasvtrust) {
            to->sin_addr = named;
        } else if (debug) {
            char a[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &named, a, sizeof a);
            std::printf("Passive address %s replaced by the server's %s.\n", a, inet_ntoa(hisctladdr.sin_addr));
        }
    }
    return true;
}
}  // namespace

PassiveResult passive_open() {
    data_passive = 0;
    if (passivemode == PASSIVE_OFF) return PassiveResult::UseActive;
    net_close(data);
    data = -1;
    if (ctlfamily == AF_INET6) return passive_open6();
    if (epsv4 && !epsv4bad) {
        int cls = quiet_command("EPSV");
        uint16_t port = 0;
        if (cls == 2 && code == 229 && parse_epsv_reply(reply_string, &port)) {
            sockaddr_in to = hisctladdr;
            to.sin_port = htons(port);
            return connect_data(to) == 0 ? PassiveResult::Connected : PassiveResult::Failed;
        }
        if (!connected) return PassiveResult::Failed;
        if (not_understood()) epsv4bad = 1;
    }
    int cls = command("PASV");
    if (!connected) return PassiveResult::Failed;
    sockaddr_in to{};
    if (cls == 2 && code == 227) {
        if (pasv_target(&to)) return connect_data(to) == 0 ? PassiveResult::Connected : PassiveResult::Failed;
        // A 227 without six numbers is no address: like a refusal, auto
        // mode goes on with PORT.
        if (passivemode == PASSIVE_AUTO) return PassiveResult::UseActive;
        std::printf("Passive mode address scan failure.\n");
        return PassiveResult::Failed;
    }
    if (passivemode == PASSIVE_AUTO) return PassiveResult::UseActive;
    std::printf("Passive mode refused.\n");
    return PassiveResult::Failed;
}

int active_open6() {
    net_close(data);
    data = net_socket_family(AF_INET6);
    if (data < 0) {
        net_perror("ftp: socket");
        return 1;
    }
    auto bad = [] {
        net_close(data);
        data = -1;
        return 1;
    };
    sockaddr_in6 at = myctladdr6;
    at.sin6_port = 0;
    if (net_bind_any(data, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0) {
        net_perror("ftp: bind");
        return bad();
    }
    sockaddr_storage got{};
    if (net_getsockname_any(data, &got) < 0) {
        net_perror("ftp: getsockname");
        return bad();
    }
    if (net_listen(data, 1) < 0) net_perror("ftp: listen");
    char a[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &at.sin6_addr, a, sizeof a);
    unsigned port = ntohs(reinterpret_cast<sockaddr_in6*>(&got)->sin6_port);
    if (command("EPRT |2|%s|%u|", a, port) == 2) return 0;
    return bad();
}

void dataconn6() {
    // Only the server may connect: another host that gets there first is
    // refused and the wait goes on, within the reply time limit.
    for (;;) {
        sockaddr_storage from{};
        int s = net_accept_any(data, &from);
        if (s < 0) {
            net_perror("ftp: accept");
            net_close(data);
            data = -1;
            return;
        }
        const auto* f = reinterpret_cast<const sockaddr_in6*>(&from);
        if (from.ss_family == AF_INET6 &&
            std::memcmp(&f->sin6_addr, &hisctladdr6.sin6_addr, sizeof f->sin6_addr) == 0) {
            net_close(data);
            data = s;
            return;
        }
        net_close(s);
        std::printf("Data connection from another host refused.\n");
        int w[1] = {data};
        if (net_wait(w, 1, reply_timeout > 0 ? reply_timeout * 1000 : -1, true) <= 0) {
            net_close(data);
            data = -1;
            return;
        }
    }
}

const char* passive_mode_name() {
    switch (passivemode) {
    case PASSIVE_OFF: return "off";
    case PASSIVE_ON: return "on";
    default: return "auto";
    }
}

void setpassive(int argc, char* argv[]) {
    if (argc > 2) {
        std::printf("usage: %s [ on | off | auto ]\n", argv[0]);
        code = -1;
        return;
    }
    if (argc == 1) {
        passivemode = passivemode == PASSIVE_OFF ? PASSIVE_ON : PASSIVE_OFF;
    } else if (strcasecmp(argv[1], "on") == 0) {
        passivemode = PASSIVE_ON;
    } else if (strcasecmp(argv[1], "off") == 0) {
        passivemode = PASSIVE_OFF;
    } else if (strcasecmp(argv[1], "auto") == 0) {
        passivemode = PASSIVE_AUTO;
    } else {
        std::printf("usage: %s [ on | off | auto ]\n", argv[0]);
        code = -1;
        return;
    }
    std::printf("Passive mode %s.\n", passive_mode_name());
    code = passivemode != PASSIVE_OFF;
}

void setepsv4(int, char**) {
    epsv4 = !epsv4;
    std::printf("EPSV/EPRT on IPv4 %s.\n", onoff(epsv4));
    code = epsv4;
}

void setepsv(int argc, char* argv[]) { setepsv4(argc, argv); }

void setpasvaddr(int, char**) {
    pasvtrust = !pasvtrust;
    std::printf("Use of the address in PASV replies %s.\n", onoff(pasvtrust));
    code = pasvtrust;
}
