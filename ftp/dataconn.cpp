// The data connection in active mode: a listening socket announced by
// PORT, and the server's connection accepted on it.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>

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

// Accept on `data`. 0: connected (data is the connection); 1: a host other
// than the server connected and was turned away (keep waiting); -1: failed.
// Only the server may become the file's content: the control connection's
// peer, or through a relay the address the relay reports.
int accept_from_server() {
    if (data_passive) return 0;
    if (ctlfamily == AF_INET6) {
        dataconn6();  // turns other hosts away itself
        return data >= 0 ? 0 : -1;
    }
    sockaddr_in from{};
    int s = net_raccept(data, &from);
    if (s < 0) {
        net_perror("ftp: accept");
        close_data();
        return -1;
    }
    bool direct = net_last_direct();
    if (from.sin_addr.s_addr != hisctladdr.sin_addr.s_addr) {
        std::printf("Data connection from another host refused.\n");
        std::fflush(stdout);
        if (direct) {
            net_close(s);
            return 1;
        }
        // A relay binds for one connection only.
        close_data();
        return -1;
    }
    // Through a relay (BIND) the data socket itself carries the connection.
    if (direct) {
        net_close(data);
        data = s;
    }
    return 0;
}

void dataconn() {
    while (accept_from_server() == 1) {
    }
}

int active_setup() { return initconn(); }

// Wait for the server's data connection, watching the control connection
// too: a server that gives up (an error reply, or closing the connection)
// ends the wait instead of leaving it for ever.
int active_attach() {
    if (data_passive) return 0;  // connected already; nothing to accept
    using Clock = std::chrono::steady_clock;
    // The reply time limit bounds this wait too (0: none).
    auto deadline = Clock::now() + std::chrono::seconds(reply_timeout);
    for (;;) {
        int wait_ms = -1;
        if (reply_timeout > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                std::printf("No data connection from the server within %d seconds.\n", reply_timeout);
                std::fflush(stdout);
                close_data();
                return -1;
            }
            wait_ms = static_cast<int>(left);
        }
        int both[2] = {data, contconn};
        int r = net_wait(both, 2, wait_ms, true);
        if (r == -2) return -2;
        if (r < 0) {
            close_data();
            return -1;
        }
        if (r == 0) continue;
        int d[1] = {data};
        if (net_wait(d, 1, 0, false) > 0) {
            int a = accept_from_server();
            if (a == 1) continue;
            return a;
        }
        // Only the control connection spoke: a further preliminary reply
        // changes nothing; anything else (or its end) ends the transfer.
        if (getreply(0) == 1) continue;
        if (contconn < 0) cpend = 0;
        close_data();
        return -3;
    }
}
