// The data connection in active mode: a listening socket announced by
// PORT, and the server's connection accepted on it.
#include <sys/socket.h>

#include <cstdio>

#include "ftp/ftp_var.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/transfer.h"

namespace {
void close_data() {
    net_close(data);
    data = -1;
}
}  // namespace

DataConnOps data_conn = {active_setup, active_attach};
int data_wait_seconds = 60;

int initconn() {
    switch (passive_open()) {
    case PassiveResult::Connected: return 0;
    case PassiveResult::Failed: close_data(); return 1;
    case PassiveResult::UseActive: break;
    }
    if (ctlfamily == AF_INET6) return active_open6();
    data_addr = myctladdr;
    if (sendport) data_addr.sin_port = 0;
    close_data();
    data = net_socket();
    if (data < 0) {
        net_perror("ftp: socket");
        return 1;
    }
    auto bad = [] {
        close_data();
        return 1;
    };
    if (!sendport && net_setsockopt(data, SOL_SOCKET, SO_REUSEADDR, 1) < 0) {
        net_perror("ftp: setsockopt (resuse address)");
        return bad();
    }
    if (net_rbind(data, data_addr) < 0) {
        net_perror("ftp: bind");
        return bad();
    }
    if ((options & 1) && net_setsockopt(data, SOL_SOCKET, SO_DEBUG, 1) < 0) {
        net_perror("ftp: setsockopt (ignored)");
    }
    if (net_rgetsockname(data, &data_addr) < 0) {
        net_perror("ftp: getsockname");
        return bad();
    }
    if (net_rlisten(data, 1) < 0) net_perror("ftp: listen");
    if (sendport) {
        const auto* a = reinterpret_cast<const unsigned char*>(&data_addr.sin_addr);
        const auto* p = reinterpret_cast<const unsigned char*>(&data_addr.sin_port);
        if (command("PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], p[0], p[1]) == 2) return 0;
        return bad();
    }
    return 0;
}

void dataconn() {
    if (ctlfamily == AF_INET6) {
        dataconn6();
        return;
    }
    sockaddr_in from{};
    int s = net_raccept(data, &from);
    if (s < 0) {
        net_perror("ftp: accept");
        close_data();
        return;
    }
    // Through a relay (BIND) the data socket itself carries the connection.
    if (net_last_direct()) {
        net_close(data);
        data = s;
    }
}

int active_setup() { return initconn(); }

int active_attach() {
    if (data_passive) return 0;
    int s[1] = {data};
    int r = net_wait(s, 1, -1, true);
    if (r == -2) return -2;
    if (r <= 0) {
        close_data();
        return -1;
    }
    dataconn();
    return data >= 0 ? 0 : -1;
}
