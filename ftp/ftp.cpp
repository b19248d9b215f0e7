// The control connection (RFC 959): open, log in, send commands, read
// replies.
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/macro.h"
#include "ftp/netrc.h"
#include "ftp/net.h"
#include "ftp/pasv.h"
#include "ftp/reply.h"
#include "ftp/tls.h"
#include "ftp/xlate.h"
#include "ftp/socket16/sockets.h"
#include "hostres/static_copy.h"
#include "platform/connect_list.h"
#include "platform/profile.h"

int reply_timeout = 60;
char login_user[80];
const char* login_pass = nullptr;
char reply_string[128];
int keep_ascii = 0;

namespace {
// A control socket whose port a data socket may share later ("sendport"
// off): SO_REUSEADDR on both, and a port taken by bind so that none still
// in TIME_WAIT is handed out (those would refuse the data socket's bind).
int control_socket() {
    int s = net_socket();
    if (s < 0) return -1;
    net_setsockopt(s, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    net_bind(s, any);
    return s;
}

// Addresses of the host being connected to; a host entry holds few.
constexpr int MAXADDRS = 16;

void close_control() {
    net_close(contconn);
    contconn = -1;
}
}  // namespace

// Every successful login, on either connection and by every way in (open,
// user, proxy open/user, netrc, URL), ends here, so that `type` is the
// type the server now has. Unix servers store files as bytes: ASCII type
// would change any CR LF pair in a binary file, so they get binary; other
// systems, -A and double-byte conversion (which needs text) get ASCII.
// Each side is told its type explicitly: a USER on a connection in use
// need not reset it (RFC 959 section 4.1.1 leaves that to the server).
void after_login() {
    bool unix_bytes = !keep_ascii && texttype == 10 && command("SYST") == 2 &&
                      std::strncmp(reply_string, "215 UNIX Type: L8", 17) == 0;
    if (!connected) return;
    int oldverbose = verbose;
    if (!debug) verbose = -1;
    if (unix_bytes) {
        settype_quietly(3);
    } else if (type != 1) {
        settype_quietly(1);
        // Whatever the server said, ASCII is where a login leaves a server
        // that refuses TYPE A (RFC 959 section 5.1 default).
        set_local_type(1);
    }
    verbose = oldverbose;
    if (type == 3 && verbose > 0) std::printf("Using binary mode to transfer files.\n");
}

namespace {
// The greeting, once s is connected.
char* hookup_finish(int s) {
    contconn = s;
    epsv4bad = 0;
    if (verbose) std::printf("Connected to %s.\n", hostname);
    // ftps://: TLS from the first byte, the greeting included.
    if (tls_implicit && tls_implicit_start(s) != 0) {
        code = -1;
        close_control();
        return nullptr;
    }
    if (getreply(0) > 2) {
        code = -1;
        close_control();
        return nullptr;
    }
    if (net_setsockopt(s, SOL_SOCKET, SO_OOBINLINE, 1) < 0 && debug) net_perror("ftp: setsockopt");
    return hostname;
}

// The numeric text of an address.
std::string address_text(const ntk::ConnectTarget& t) {
    char num[INET6_ADDRSTRLEN] = "?";
    if (t.addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&t.addr)->sin_addr, num, sizeof num);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&t.addr)->sin6_addr, num, sizeof num);
    return num;
}

// The control connection's socket calls, one attempt per thread of the
// shared connect (platform/connect_list.h). IPv4 goes through the SOCKS
// rules; IPv6 direct, since the SOCKS v4 relay carries IPv4 only.
int attempt_open(int family, int* err) {
    const int s = family == AF_INET ? control_socket() : net_socket_family(family);
    if (s < 0) *err = net_errno();
    return s;
}
int attempt_connect(int s, const sockaddr* to, socklen_t len) {
    const int r = to->sa_family == AF_INET ? net_rconnect(s, *reinterpret_cast<const sockaddr_in*>(to))
                                           : net_connect_any(s, to, len);
    return r < 0 ? net_errno() : 0;
}
void attempt_abort(int s) { net_shutdown(s, 2); }
void attempt_close(int s) { net_close(s); }
// "ftp: connect to address A: " and the layer's text of the error, then
// the next address (Part of the classic transcript).
void attempt_failed(void*, const ntk::ConnectTarget& t, int err, bool more) {
    if (!more) return;
    char what[96];
    std::snprintf(what, sizeof what, "ftp: connect to address %s", address_text(t).c_str());
    sock16::perror_number(what, err);
}

// NTKIT.INI [FTP] CONNECTTIMEOUT, seconds (0: the kernel's own limit); 30
// by default.
int connect_timeout_ms() {
    char value[32];
    if (ntk::profile_read_etc("FTP", "CONNECTTIMEOUT", value, sizeof value) > 0) {
        const long v = std::atol(value);
        if (v >= 0 && v <= 86400) return static_cast<int>(v * 1000);
    }
    return 30000;
}

// The host's addresses: IPv4 text, IPv6 text (a zone included), or a
// name's IPv4 addresses (through the SOCKS code's lookup) and IPv6 ones
// (AAAA, through the resolver), IPv6 first when this host has a global
// IPv6 address. Every lookup is the resolver's. 0 when unknown.
size_t host_addresses(const char* host, uint16_t port, ntk::ConnectTarget* out, size_t max) {
    size_t n = 0;
    auto add4 = [&](in_addr a) {
        if (n >= max) return;
        ntk::ConnectTarget& t = out[n++];
        t = ntk::ConnectTarget{};
        auto* sin = reinterpret_cast<sockaddr_in*>(&t.addr);
        sin->sin_family = AF_INET;
        sin->sin_addr = a;
        sin->sin_port = port;
        t.len = sizeof *sin;
    };
    auto add6 = [&](const sockaddr_in6& a) {
        if (n >= max) return;
        ntk::ConnectTarget& t = out[n++];
        t = ntk::ConnectTarget{};
        std::memcpy(&t.addr, &a, sizeof a);
        reinterpret_cast<sockaddr_in6*>(&t.addr)->sin6_port = port;
        t.len = sizeof a;
    };
    in_addr a4{};
    if (inet_aton(host, &a4) != 0) {
        std::snprintf(hostnamebuf, sizeof hostnamebuf, "%s", host);
        add4(a4);
        return n;
    }
    if (std::strchr(host, ':') != nullptr) {
        hostres::addrinfo hints{};
        hints.ai_family = AF_INET6;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST;
        hostres::addrinfo* res = nullptr;
        if (hostres::getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return 0;
        sockaddr_in6 a6{};
        std::memcpy(&a6, res->ai_addr, sizeof a6);
        hostres::freeaddrinfo(res);
        std::snprintf(hostnamebuf, sizeof hostnamebuf, "%s", host);
        add6(a6);
        return n;
    }
    in_addr v4[MAXADDRS];
    const int n4 = net_rgethostbyname(host, v4, MAXADDRS, hostnamebuf, sizeof hostnamebuf);
    sockaddr_in6 v6[MAXADDRS];
    int n6 = 0;
    if (hostres::hostent* h = hostres::gethostbyname2(host, AF_INET6)) {
        if (n4 == 0 && h->h_name != nullptr) std::snprintf(hostnamebuf, sizeof hostnamebuf, "%s", h->h_name);
        for (char** p = h->h_addr_list; *p != nullptr && n6 < MAXADDRS; ++p) {
            v6[n6] = sockaddr_in6{};
            v6[n6].sin6_family = AF_INET6;
            std::memcpy(&v6[n6].sin6_addr, *p, 16);
            ++n6;
        }
    }
    const bool v6_first = n6 > 0 && ntk::host_has_global_ipv6();
    if (v6_first)
        for (int i = 0; i < n6; ++i) add6(v6[i]);
    for (int i = 0; i < n4; ++i) add4(v4[i]);
    if (!v6_first)
        for (int i = 0; i < n6; ++i) add6(v6[i]);
    return n;
}
}  // namespace

char* hookup(const char* host, uint16_t port) {
    hisctladdr = sockaddr_in{};
    ntk::ConnectTarget targets[2 * MAXADDRS];
    const size_t n = host_addresses(host, port, targets, std::size(targets));
    if (n == 0) {
        std::printf("%s: unknown host\n", host);
        code = -1;
        return nullptr;
    }
    hostname = hostnamebuf;
    const ntk::ConnectOps ops{attempt_open, attempt_connect, attempt_abort, attempt_close,
                              nullptr, attempt_failed, nullptr};
    ntk::ConnectResult r;
    {
        // Both interrupt keys print "cancelled" and end the program.
        IntrScope cancel(IntrMode::Cancel);
        r = ntk::connect_list(targets, n, ops, connect_timeout_ms());
    }
    if (r.status != ntk::ConnectStatus::connected) {
        if (r.status == ntk::ConnectStatus::timed_out) {
            char what[160];
            std::snprintf(what, sizeof what, "ftp: connect to %s port %u", host, ntohs(port));
            net_perror_errno(what, ETIMEDOUT);
        } else {
            sock16::perror_number("ftp: connect", r.error);
        }
        code = -1;
        return nullptr;
    }
    const int s = r.fd;
    const ntk::ConnectTarget& to = targets[r.index];
    ctlfamily = to.addr.ss_family;
    if (ctlfamily == AF_INET6) {
        std::memcpy(&hisctladdr6, &to.addr, sizeof hisctladdr6);
        sockaddr_storage me{};
        if (net_getsockname_any(s, &me) < 0) {
            net_perror("ftp: getsockname");
            code = -1;
            net_close(s);
            return nullptr;
        }
        std::memcpy(&myctladdr6, &me, sizeof myctladdr6);
    } else {
        std::memcpy(&hisctladdr, &to.addr, sizeof hisctladdr);
        if (net_rgetsockname(s, &myctladdr) < 0) {
            net_perror("ftp: getsockname");
            code = -1;
            net_close(s);
            return nullptr;
        }
    }
    return hookup_finish(s);
}

void setpeer(int argc, char* argv[]) {
    if (connected) {
        std::printf("Already connected to %s, use close first.\n", hostname);
        code = -1;
        return;
    }
    if (argc < 2) {
        if (another("(to) ") < 0 || margc < 2) {
            std::printf("usage: OPEN host-name [port]\n");
            code = -1;
            return;
        }
        argc = margc;
        argv = margv;
    }
    if (argc > 3) {
        std::printf("usage: %s host-name [port]\n", argv[0]);
        code = -1;
        return;
    }
    uint16_t port = ftp_port;
    if (argc > 2) {
        char* end = nullptr;
        long p = std::strtol(argv[2], &end, 10);
        if (p <= 0 || p > 65535 || end == argv[2]) {
            std::printf("%s: bad port number-- %s\n", argv[1], argv[2]);
            std::printf("usage: %s host-name [port]\n", argv[0]);
            code = -1;
            return;
        }
        port = htons(static_cast<uint16_t>(p));
    }
    tls_set_peer_name(argv[1]);
    if (hookup(argv[1], port) != nullptr) {
        connected = 1;
        // A new control connection starts in ASCII (RFC 959 section 5.1),
        // whatever the last one was left in.
        set_local_type(1);
        // TLS before USER: the password never goes before it when required.
        if (tls_negotiate() != 0) {
            close_control();
            connected = 0;
            code = -1;
            return;
        }
        if (autologin) {
            IntrScope quiet(IntrMode::Ignore);
            login(argv[1]);
        }
    }
}

int login(const char* host) {
    char name[80];
    NetrcValues nv;
    if (ruserpass(host, nv) < 0) {
        // The message above names the macro at fault; this says what follows.
        std::printf("Login abandoned: the netrc entry for %s has a macro definition error; connection closed.\n",
                    host);
        disconnect(0, nullptr);
        code = -1;
        return 0;
    }
    const char* user = nv.user ? nv.user->c_str() : nullptr;
    const char* pass = nv.pass ? nv.pass->c_str() : nullptr;
    const char* acct = nv.acct ? nv.acct->c_str() : nullptr;
    // A user (and password) named on the command line win over the rest;
    // the netrc's password and account belong to its own user only.
    if (login_user[0] != '\0') {
        if (!nv.user || *nv.user != login_user) pass = acct = nullptr;
        user = login_user;
        if (login_pass != nullptr) pass = login_pass;
    }
    if (user == nullptr) {
        std::printf("Name (%s): ", host);
        int r = read_line(name, sizeof name);
        if (r == -3) std::printf("?Line too long\n");
        if (r != 0 || name[0] == '\0') {
            std::snprintf(name, sizeof name, "%s", host);
        }
        user = name;
    }
    int n = command("USER %s", user);
    if (n == 3) {
        if (pass == nullptr) pass = mygetpass("Password:");
        n = command("PASS %s", pass);
    }
    bool aflag = false;
    if (n == 3) {
        aflag = true;
        if (acct == nullptr) acct = mygetpass("Account:");
        n = command("ACCT %s", acct);
    }
    if (n != 2) {
        std::fflush(stdout);
        std::fprintf(stderr, "Login failed.\n");
        return 0;
    }
    if (!aflag && acct != nullptr) command("ACCT %s", acct);
    after_login();
    if (proxy) return 1;
    if (macro_find("init", 9) >= 0) {
        std::snprintf(line, sizeof line, "$init");
        makeargv();
        domacro(margc, margv);
    }
    return 1;
}

namespace {
// Set while the reply to a command that opens a data transfer is read:
// only such a reply may stop at a preliminary (1xx) reply.
bool want_preliminary = false;

bool opens_transfer(const char* text, size_t len) {
    static const char* const verbs[] = {"RETR", "STOR", "STOU", "APPE", "LIST", "NLST", "MLSD"};
    if (len < 4 || (len > 4 && text[4] != ' ')) return false;
    for (const char* v : verbs) {
        if (strncasecmp(text, v, 4) == 0) return true;
    }
    return false;
}

// Send one complete command line (CRLF added) and read its reply.
int send_and_reply(const char* text, size_t len, bool expecteof) {
    if (contconn < 0) {
        net_perror("No control connection for command");
        code = -1;
        return 0;
    }
    IntrScope quiet(IntrMode::Ignore);
    char buf[520];
    if (len + 2 > sizeof buf) len = sizeof buf - 2;
    std::memcpy(buf, text, len);
    std::memcpy(buf + len, "\r\n", 2);
    if (net_send(contconn, buf, len + 2) < 0) {
        if (net_take_broken()) {
            lostpeer();
            std::printf("connection closed by foreign host\n");
            code = -1;
            return 0;
        }
        net_perror("ftp: send");
    }
    cpend = 1;
    want_preliminary = opens_transfer(text, len);
    int cls = getreply(expecteof ? 1 : 0);
    want_preliminary = false;
    return cls;
}

void echo_command(const char* text) {
    if (!debug) return;
    std::printf("---> ");
    if (std::strncmp(text, "PASS ", 5) == 0) {
        std::printf("PASS XXXX");
    } else if (std::strncmp(text, "ACCT ", 5) == 0) {
        std::printf("ACCT XXXX");
    } else {
        std::printf("%s", text);
    }
    std::printf("\n");
    std::fflush(stdout);
}
}  // namespace

int command(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
        // Cut short, the command could name another file than the user's.
        std::printf("?Command too long\n");
        code = -1;
        return 0;
    }
    size_t len = static_cast<size_t>(n);
    // An argument holding CR, LF or NUL would end the line early and start
    // another command; such a line is refused (RFC 959 section 4.1.3).
    if (std::memchr(buf, '\r', len) != nullptr || std::memchr(buf, '\n', len) != nullptr) {
        std::printf("?Invalid character in command\n");
        code = -1;
        return 0;
    }
    echo_command(buf);
    return send_and_reply(buf, len, std::strcmp(fmt, "QUIT") == 0);
}

int command_line(std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        std::printf("?Invalid character in command\n");
        code = -1;
        return 0;
    }
    char buf[512];
    size_t len = std::min(text.size(), sizeof buf - 1);
    std::memcpy(buf, text.data(), len);
    buf[len] = '\0';
    echo_command(buf);
    return send_and_reply(buf, len, false);
}

namespace {
// Wait for the next byte of a reply until `deadline` (steady clock, ms;
// 0 for none): 1 readable, 0 the time limit passed, -2 an interrupt key,
// -1 an error. A key is left pending for the command loop, which then
// shows a fresh prompt.
int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int wait_reply_byte(int64_t deadline) {
    IntrScope keys(IntrMode::Handler);
    int s[1] = {contconn};
    int ms = -1;
    if (deadline != 0) {
        int64_t left = deadline - now_ms();
        if (left <= 0) return 0;
        ms = static_cast<int>(left);
    }
    return net_wait(s, 1, ms, true);
}

// A reply that will not come: the connection is given up as a lost peer.
// `mid_line`: part of a reply line is on the screen; the message starts a
// line of its own.
int abandon_reply(int why, bool mid_line) {
    lostpeer();
    mflag = 0;
    cpend = 0;
    if (why == -2) {
        std::printf("\nWaiting for the reply interrupted; connection closed.\n");
        code = -1;
    } else {
        if (mid_line) std::putchar('\n');
        std::printf("No reply from the server within %d seconds; connection closed.\n", reply_timeout);
        code = 421;
    }
    std::fflush(stdout);
    return 4;
}
}  // namespace

int getreply(int expecteof) {
    ReplyParser p;
    ReplyView v;
    v.verbose = verbose;
    v.proxflag = proxflag != 0;
    v.host = hostname != nullptr ? hostname : "";
    v.rtable = xlate ? InXlateTbl : nullptr;
    ReplyOutput out;
    bool mid_line = false;
    // One limit for the whole wait: a server that trickles an endless
    // continuation or a stream of preliminary replies is bounded too.
    int64_t deadline = reply_timeout > 0 ? now_ms() + int64_t{reply_timeout} * 1000 : 0;
    for (;;) {
        unsigned char c;
        ssize_t r = 0;
        if (contconn >= 0) {
            int w = wait_reply_byte(deadline);
            if (w == -2 || w == 0) return abandon_reply(w, mid_line);
            r = net_recv(contconn, &c, 1);
        }
        if (r <= 0) {
            if (expecteof) {
                code = 221;
                return 0;
            }
            lostpeer();
            if (verbose) {
                if (mid_line) std::putchar('\n');
                std::printf("421 Service not available, remote server has closed connection\n");
                std::fflush(stdout);
            }
            code = 421;
            return 4;
        }
        ReplyStep step = reply_feed(p, v, c, out);
        if (out.nshow > 0) {
            std::fwrite(out.show, 1, out.nshow, stdout);
            mid_line = out.show[out.nshow - 1] != '\n';
        }
        if (out.nanswer > 0) net_send(contconn, out.answer, out.nanswer);
        code = p.code;
        if (step == ReplyStep::Done) {
            if (p.first == '\n' || out.nshow > 0) std::fflush(stdout);
            if (p.pasvstate == 3 || p.pasvstate == 2) {
                std::memcpy(pasv, p.pasv, sizeof pasv);
                pasv[sizeof pasv - 1] = '\0';
            }
            std::memcpy(reply_string, p.text, sizeof reply_string);
            reply_string[sizeof reply_string - 1] = '\0';
            if (p.first != '1') cpend = 0;
            int cls = reply_class(p);
            if (reply_closes(p)) {
                lostpeer();
                return cls;
            }
            // A preliminary reply to anything but a transfer is followed by
            // the real one (RFC 959 section 4.2); reading on keeps every
            // later command in step with its own reply.
            if (cls == 1 && !want_preliminary) {
                reply_reset(p);
                continue;
            }
            want_preliminary = false;
            return cls;
        }
    }
}

void settimeout(int argc, char* argv[]) {
    if (argc > 1) {
        char* end = nullptr;
        long v = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || v < 0 || v > 86400) {
            std::printf("%s: bad time limit (seconds, 0 for none).\n", argv[1]);
            code = -1;
            return;
        }
        reply_timeout = static_cast<int>(v);
    }
    if (reply_timeout > 0) {
        std::printf("Reply time limit: %d seconds.\n", reply_timeout);
    } else {
        std::printf("Reply time limit: none.\n");
    }
    code = 0;
}

int empty(const int* socks, int n, int seconds) {
    return net_wait(socks, n, seconds * 1000, false);
}

void reset(int, char**) {
    for (;;) {
        int s[1] = {contconn};
        int r = empty(s, 1, 0);
        if (r < 0) {
            net_perror("reset");
            code = -1;
            lostpeer();
            return;
        }
        if (r == 0) return;
        // Queued replies are drained one by one, preliminary ones too: none
        // is waited for beyond what is already there.
        want_preliminary = true;
        getreply(0);
    }
}
