// pswitch, the proxy command and the server-to-server copy.
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/namemap.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/proxy.h"

int ptflag = 0;
int ptabflg = 0;

namespace {
// What belongs to one side of the connection pair; everything else is
// shared by both.
struct comvars {
    int connect = 0;
    char name[120] = {};
    sockaddr_in mctl{};
    sockaddr_in hctl{};
    int in = -1;  // control socket
    int tpe = 0;
    char tname[32] = {};  // its type's name, so that status shows each side's own
    int cpnd = 0;
    int sunqe = 0, runqe = 0, mcse = 0, ntflg = 0;
    char nti[17] = {}, nto[17] = {};
    int mapflg = 0;
    char mi[MAPSIZE] = {}, mo[MAPSIZE] = {};
};
comvars proxstruct, tmpstruct;

// The first N - 1 characters of from (the records keep fewer than the
// settings hold).
template <size_t N>
void save_cut(char (&to)[N], const char* from) {
    size_t n = strnlen(from, N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}
}  // namespace

bool proxy_connected() { return proxy ? connected != 0 : proxstruct.connect != 0; }

void pswitch(int flag) {
    comvars* ip;  // record receiving the side being left
    comvars* op;  // record of the side made current
    if (flag) {
        if (proxy) return;
        ip = &tmpstruct;
        op = &proxstruct;
        proxy = 1;
    } else {
        if (!proxy) return;
        ip = &proxstruct;
        op = &tmpstruct;
        proxy = 0;
    }
    ip->connect = connected;
    connected = op->connect;
    save_cut(ip->name, hostname != nullptr ? hostname : "");
    hostname = op->name;
    ip->hctl = hisctladdr;
    hisctladdr = op->hctl;
    ip->mctl = myctladdr;
    myctladdr = op->mctl;
    ip->in = contconn;
    contconn = op->in;
    ip->tpe = type;
    save_cut(ip->tname, typename_);
    if (op->tpe == 0) {
        set_local_type(1);
    } else {
        type = op->tpe;
        save_cut(typename_, op->tname);
    }
    ip->cpnd = cpend;
    cpend = op->cpnd;
    ip->sunqe = sunique;
    sunique = op->sunqe;
    ip->runqe = runique;
    runique = op->runqe;
    ip->mcse = mcase;
    mcase = op->mcse;
    ip->ntflg = ntflag;
    ntflag = op->ntflg;
    save_cut(ip->nti, ntin);
    save_cut(ntin, op->nti);
    save_cut(ip->nto, ntout);
    save_cut(ntout, op->nto);
    ip->mapflg = mapflag;
    mapflag = op->mapflg;
    save_cut(ip->mi, mapin);
    save_cut(mapin, op->mi);
    save_cut(ip->mo, mapout);
    save_cut(mapout, op->mo);
}

void doproxy(int argc, char* argv[]) {
    if (argc < 2) {
        if (another("(command) ") < 0) argc = 0;
        else {
            argc = margc;
            argv = margv;
        }
    }
    if (argc < 2) {
        std::printf("usage:%s command\n", argc > 0 ? argv[0] : "proxy");
        code = -1;
        return;
    }
    const cmd* c = getcmd(argv[1]);
    const char* refusal = c == AMBIGUOUS ? "?Ambiguous command\n"
                          : c == nullptr ? "?Invalid command\n"
                          : !c->c_proxy  ? "?Invalid proxy command\n"
                                         : nullptr;
    if (refusal != nullptr) {
        std::printf("%s", refusal);
        std::fflush(stdout);
        code = -1;
        return;
    }
    // An interrupt key ends this command, not the program.
    IntrScope proxabort(IntrMode::Handler);
    (void)intr_take();
    pswitch(1);
    if (c->c_conn && !connected) {
        std::printf("Not connected\n");
        std::fflush(stdout);
        pswitch(0);
        code = -1;
        return;
    }
    c->c_handler(argc - 1, argv + 1);
    proxflag = connected ? 1 : 0;
    pswitch(0);
    if (intr_take() != 0) code = -1;
}

bool pasv_valid(const char* text) {
    uint8_t h[6];
    return parse_pasv_address(text, h);
}

namespace {
// How long a side may take to answer an abort before both are given up.
constexpr int ABORT_WAIT_S = 10;

// The Telnet interrupt (IP) and Synch (RFC 854) before ABOR (RFC 959
// section 4.1.3). Form A sends the IAC as urgent data and DM with ABOR;
// form B sends IAC DM in band.
void abort_sequence(bool urgent_iac) {
    static const unsigned char ip[2] = {255, 244};
    net_send(contconn, ip, sizeof ip);
    if (urgent_iac) {
        static const unsigned char iac[1] = {255};
        static const unsigned char dm_abor[7] = {242, 'A', 'B', 'O', 'R', '\r', '\n'};
        if (net_send(contconn, iac, sizeof iac, MSG_OOB) != 1) net_perror("abort");
        net_send(contconn, dm_abor, sizeof dm_abor);
    } else {
        static const unsigned char synch[2] = {255, 242};
        static const unsigned char abor[6] = {'A', 'B', 'O', 'R', '\r', '\n'};
        if (net_send(contconn, synch, sizeof synch) != 2) net_perror("abort");
        net_send(contconn, abor, sizeof abor);
    }
}

bool control_ready(int seconds) {
    int s[1] = {contconn};
    int n = empty(s, 1, seconds);
    if (n < 0) net_perror("abort");
    return n > 0;
}

// The two replies owed after an abort (the command's and ABOR's), each
// awaited only so long. False when the side stayed silent: both
// connections are then closed.
bool drain() {
    for (int i = 0; i < 2; ++i) {
        if (!control_ready(ABORT_WAIT_S)) {
            if (i == 1 && contconn >= 0) return true;  // no second reply owed after all
            if (ptabflg) code = -1;
            lostpeer();
            return false;
        }
        (void)getreply(0);
        if (contconn < 0) return false;
    }
    return true;
}

struct Copy {
    const char* cmd;
    const char* cmd2;
    const char* local;
    const char* remote;
    int oldtype = 0;  // primary's type to put back, 0 when the types agreed
    bool secndflag = false;
    void restore_type() {
        if (oldtype != 0) settype_quietly(oldtype);
    }
};

// Wait for the current side's final reply with the interrupt key live.
// False when the key came first.
bool final_reply() {
    while (cpend && contconn >= 0) {
        int s[1] = {contconn};
        int r = net_wait(s, 1, -1, true);
        if (r == -2) return false;
        if (r < 0) {
            lostpeer();
            break;
        }
        (void)getreply(0);
    }
    if (contconn < 0) cpend = 0;
    return true;
}

void abortpt(Copy& x) {
    std::printf("\n");
    std::fflush(stdout);
    ++ptabflg;
    mflag = 0;
    IntrScope quiet(IntrMode::Ignore);
    (void)intr_take();  // this key is served; the reply waits below must not see it
    ptflag = 0;
    bool retr = std::strcmp(x.cmd, "RETR") == 0;
    if (!retr && !proxy) pswitch(1);
    else if (retr && proxy) pswitch(0);
    auto late_second = [&](bool urgent) {
        // The second command was never sent: send it now so that both
        // servers hold a transfer to abort, or give up the first.
        if (command("%s %s", x.cmd2, x.local) != 1) {
            pswitch(0);
            x.restore_type();
            if (cpend) {
                abort_sequence(urgent);
                (void)drain();
            }
            pswitch(1);
            if (ptabflg) code = -1;
            return true;
        }
        return false;
    };
    if (!cpend && !x.secndflag) {
        if (late_second(true)) return;
        pswitch(1);
        if (ptabflg) code = -1;
        return;
    }
    if (cpend) {
        abort_sequence(false);
        if (!drain()) return;
    }
    pswitch(!proxy);
    if (!cpend && !x.secndflag && late_second(false)) return;
    if (cpend) {
        abort_sequence(false);
        if (!drain()) return;
    }
    pswitch(!proxy);
    if (cpend && !drain()) return;
    if (proxy) pswitch(0);
    x.restore_type();
    pswitch(1);
    if (ptabflg) code = -1;
}
}  // namespace

void proxtrans(const char* cmd, const char* local, const char* remote) {
    Copy x{cmd, std::strcmp(cmd, "RETR") != 0 ? "RETR" : (runique ? "STOU" : "STOR"), local, remote};
    pasv[0] = '\0';
    if (command("PASV") != 2 || !pasv_valid(pasv)) {
        // Only a well-formed address is relayed: anything else could
        // point the other server anywhere.
        std::printf("proxy server does not support third part transfers.\n");
        return;
    }
    int tmptype = type;
    pswitch(0);
    if (!connected) {
        std::printf("No primary connection\n");
        pswitch(1);
        code = -1;
        return;
    }
    if (type != tmptype) {
        x.oldtype = type;
        settype_quietly(tmptype);
    }
    // The PORT is made from the six numbers alone: nothing else of the
    // other server's text reaches this one.
    uint8_t hp[6];
    (void)parse_pasv_address(pasv, hp);
    if (command("PORT %u,%u,%u,%u,%u,%u", hp[0], hp[1], hp[2], hp[3], hp[4], hp[5]) != 2) {
        x.restore_type();
        pswitch(1);
        return;
    }
    IntrScope handlers(IntrMode::Handler);
    (void)intr_take();
    if (command("%s %s", cmd, remote) != 1) {
        x.restore_type();
        pswitch(1);
        return;
    }
    // Give the primary time to open its data connection to the passive
    // side before that side is asked to use it.
    if (net_wait(nullptr, 0, 2000, true) == -2) return abortpt(x);
    pswitch(1);
    x.secndflag = true;
    if (command("%s %s", x.cmd2, local) != 1) return abortpt(x);
    ptflag = 1;
    if (!final_reply()) return abortpt(x);
    pswitch(0);
    if (!final_reply()) return abortpt(x);
    x.restore_type();
    pswitch(1);
    ptflag = 0;
    char shown[260];
    std::snprintf(shown, sizeof shown, "%s", local);
    for (char* p = shown; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    std::printf("local: %s remote: %s\n", shown, remote);
}
