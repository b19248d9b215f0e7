// FTP over TLS (RFC 4217) on OpenSSL: the handshakes, the certificate's
// verdict, and the protected sockets' reads and writes.
#include "ftp/tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ftp/ftp_var.h"
#include "ftp/intr.h"
#include "ftp/socket16/sockets.h"
#include "ftp/tls_trust.h"
#include "ftp/transfer.h"
#include "platform/sys.h"


namespace {
// A protected socket. Control connections own their context and keep the
// newest session, which their data connections resume (vsftpd's
// require_ssl_reuse refuses data connections that do not).
struct Conn {
    int fd = -1;
    SSL* ssl = nullptr;
    SSL_CTX* ctx = nullptr;          // control only
    // Control only: TLS 1.3 tickets not yet used, newest last. A server
    // may issue none on a data connection that only receives (proftpd on
    // a store), so a run of stores uses them up; then the last one is
    // offered again, which RFC 8446 leaves to the server to refuse
    // (section 8) and the FTP servers accept.
    static constexpr int POOL = 4;
    SSL_SESSION* pool[POOL] = {};
    int npool = 0;
    SSL_SESSION* last = nullptr;     // control only: the last one offered, never handed to OpenSSL itself
    int parent = -1;                 // data: its control connection's slot
    bool control = false;
    bool prot_p = false;             // control: PROT P accepted
    bool verified = false;           // control: the certificate passed
    bool sent = false;               // data: we sent on it (drain before close)
};
// Two control connections (the proxy side too), a data connection each,
// and room for one closing late.
constexpr int MAXCONN = 6;
Conn conns[MAXCONN];
char peer_name[256];

int slot_of(int fd) {
    if (fd < 0) return -1;
    for (int i = 0; i < MAXCONN; ++i) {
        if (conns[i].fd == fd && conns[i].ssl != nullptr) return i;
    }
    return -1;
}

int slot_of_ssl(const SSL* ssl) {
    for (int i = 0; i < MAXCONN; ++i) {
        if (conns[i].ssl == ssl) return i;
    }
    return -1;
}

int free_slot() {
    for (int i = 0; i < MAXCONN; ++i) {
        if (conns[i].ssl == nullptr) return i;
    }
    return -1;
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// --- the socket under TLS: send without SIGPIPE, through the system-call table --

int bio_write(BIO* b, const char* buf, int len) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    ssize_t r = ntk::sys_ops.send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(b);
    return static_cast<int>(r);
}

int bio_read(BIO* b, char* buf, int len) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    ssize_t r = ntk::sys_ops.recv(fd, buf, static_cast<size_t>(len), 0);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(b);
    return static_cast<int>(r);
}

long bio_ctrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int bio_create(BIO* b) {
    BIO_set_init(b, 1);
    return 1;
}

BIO_METHOD* socket_method() {
    static BIO_METHOD* m = [] {
        BIO_METHOD* bm = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ftp socket");
        BIO_meth_set_write(bm, bio_write);
        BIO_meth_set_read(bm, bio_read);
        BIO_meth_set_ctrl(bm, bio_ctrl);
        BIO_meth_set_create(bm, bio_create);
        return bm;
    }();
    return m;
}

// Wait until fd is ready for `events`: 1 ready, 0 the deadline (steady ms,
// 0 none) passed, -2 an interrupt key (when interruptible), -1 error.
int wait_fd(int fd, short events, int64_t deadline, bool interruptible) {
    pollfd p[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    int ifd = interruptible ? intr_fd() : -1;
    if (ifd >= 0) p[1].fd = ifd;
    for (;;) {
        if (interruptible && intr_pending()) return -2;
        int ms = -1;
        if (deadline != 0) {
            int64_t left = deadline - now_ms();
            if (left <= 0) return 0;
            ms = static_cast<int>(left);
        }
        int r = ntk::sys_ops.poll(p, ifd >= 0 ? 2 : 1, ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (interruptible && intr_pending()) return -2;
        if (p[0].revents != 0) return 1;
    }
}

int64_t reply_deadline() { return reply_timeout > 0 ? now_ms() + int64_t{reply_timeout} * 1000 : 0; }

// Why a TLS call failed, in the user's words. waited: the last wait's result.
void failure_text(SSL* ssl, int r, int waited, char* out, size_t size) {
    if (waited == 0) {
        std::snprintf(out, size, "no answer within %d seconds", reply_timeout);
        return;
    }
    if (waited == -2) {
        std::snprintf(out, size, "interrupted");
        return;
    }
    int e = SSL_get_error(ssl, r);
    unsigned long code = ERR_peek_last_error();
    if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && code == 0 && errno == 0)) {
        std::snprintf(out, size, "the server closed the connection");
    } else if (e == SSL_ERROR_SSL && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
        std::snprintf(out, size, "the server closed the connection in the middle of a TLS record");
    } else if (code != 0) {
        const char* why = ERR_reason_error_string(code);
        std::snprintf(out, size, "%s", why != nullptr ? why : "TLS protocol error");
    } else if (e == SSL_ERROR_SYSCALL) {
        std::snprintf(out, size, "%s", std::strerror(errno));
    } else {
        std::snprintf(out, size, "TLS error %d", e);
    }
    ERR_clear_error();
}

// A new session from the server (TLS 1.3 sends them after the handshake):
// the newest is the one data connections resume.
int new_session(SSL* ssl, SSL_SESSION* sess) {
    int i = slot_of_ssl(ssl);
    if (i < 0) return 0;
    int c = conns[i].control ? i : conns[i].parent;
    if (c < 0 || conns[c].ssl == nullptr || SSL_SESSION_is_resumable(sess) != 1) return 0;
    Conn& k = conns[c];
    if (k.npool == Conn::POOL) {
        SSL_SESSION_free(k.pool[0]);
        std::memmove(k.pool, k.pool + 1, sizeof k.pool[0] * (Conn::POOL - 1));
        --k.npool;
    }
    k.pool[k.npool++] = sess;
    return 1;  // the reference is ours
}

SSL_CTX* make_ctx() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    tls_trust_setup(ctx);
    if (tls_cafile[0] != '\0' && SSL_CTX_load_verify_locations(ctx, tls_cafile, nullptr) != 1) {
        unsigned long e = ERR_get_error();
        const char* why = ERR_reason_error_string(e);
        std::printf("CA file %s could not be read: %s.\n", tls_cafile, why != nullptr ? why : "unknown error");
        ERR_clear_error();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, new_session);
    // The verdict is read once the handshake is done (below), so that a
    // pinned certificate can stand in for the CA check and every refusal
    // says why; nothing is sent on the connection before that.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
}

bool is_ip_literal(const char* host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

bool set_nonblocking(int fd) {
    int fl = ntk::sys_ops.fcntl(fd, F_GETFL, 0);
    return fl >= 0 && ntk::sys_ops.fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

void release(int i) {
    Conn& c = conns[i];
    if (c.ssl != nullptr) SSL_free(c.ssl);
    for (int k = 0; k < c.npool; ++k) SSL_SESSION_free(c.pool[k]);
    if (c.last != nullptr) SSL_SESSION_free(c.last);
    if (c.ctx != nullptr) SSL_CTX_free(c.ctx);
    c = Conn{};
}

// Bytes a data connection's receive asks for: two full records.
constexpr size_t DATA_READ_AHEAD = 32768;

// The handshake on fd in slot i (filled but for ssl). 0 done, else -1 with
// the reason in why.
int handshake(int i, char* why, size_t whysize) {
    Conn& c = conns[i];
    SSL_CTX* ctx = c.control ? c.ctx : conns[c.parent].ctx;
    c.ssl = SSL_new(ctx);
    BIO* bio = c.ssl != nullptr ? BIO_new(socket_method()) : nullptr;
    if (bio == nullptr || !set_nonblocking(c.fd)) {
        std::snprintf(why, whysize, "out of memory");
        return -1;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(c.fd)));
    SSL_set_bio(c.ssl, bio, bio);
    if (!c.control) {
        // A data connection reads records ahead, up to two a receive, not
        // a header and then a body each. Two records, not four: the peak
        // memory of a get stays below the other clients'.
        SSL_set_read_ahead(c.ssl, 1);
        SSL_set_default_read_buffer_len(c.ssl, DATA_READ_AHEAD);
    }
    const char* host = peer_name[0] != '\0' ? peer_name : hostname;
    if (host != nullptr && *host != '\0') {
        if (is_ip_literal(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), host);
        } else {
            // RFC 6066 server name, and the RFC 6125 check of the name.
            SSL_set_tlsext_host_name(c.ssl, host);
            SSL_set_hostflags(c.ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(c.ssl, host);
        }
    }
    if (!c.control) {
        Conn& k = conns[c.parent];
        if (k.npool > 0) {
            if (k.last != nullptr) SSL_SESSION_free(k.last);
            k.last = k.pool[--k.npool];
        }
        // OpenSSL marks a TLS 1.3 session it has resumed as spent (RFC 8446
        // appendix C.4); a copy keeps `last` good for the next one.
        SSL_SESSION* offer = k.last != nullptr ? SSL_SESSION_dup(k.last) : nullptr;
        if (offer != nullptr) {
            SSL_set_session(c.ssl, offer);
            SSL_SESSION_free(offer);
        }
    }
    int64_t deadline = reply_deadline();
    for (;;) {
        ERR_clear_error();
        errno = 0;
        int r = SSL_connect(c.ssl);
        if (r == 1) return 0;
        int e = SSL_get_error(c.ssl, r);
        int waited = 1;
        if (e == SSL_ERROR_WANT_READ) {
            waited = wait_fd(c.fd, POLLIN, deadline, true);
        } else if (e == SSL_ERROR_WANT_WRITE) {
            waited = wait_fd(c.fd, POLLOUT, deadline, true);
        } else {
            failure_text(c.ssl, r, 1, why, whysize);
            return -1;
        }
        if (waited != 1) {
            failure_text(c.ssl, r, waited, why, whysize);
            if (waited == -2) (void)intr_take();
            return -1;
        }
    }
}

void sha256_hex(X509* cert, char* out) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    out[0] = '\0';
    if (X509_digest(cert, EVP_sha256(), md, &n) != 1) return;
    for (unsigned int k = 0; k < n && k < 32; ++k) std::snprintf(out + 2 * k, 3, "%02x", md[k]);
}

// The certificate's verdict for the control connection in slot i: null when
// it may be used, else the reason.
const char* refusal(int i, char* buf, size_t size) {
    SSL* ssl = conns[i].ssl;
    const char* host = peer_name[0] != '\0' ? peer_name : hostname;
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (cert == nullptr) return "the server sent no certificate";
    char fp[65];
    sha256_hex(cert, fp);
    X509_free(cert);
    if (tls_pin[0] != '\0') {
        // The pin is the user's own trust in this one certificate: it
        // stands in for the CA and name checks.
        if (std::strcmp(fp, tls_pin) == 0) return nullptr;
        std::snprintf(buf, size, "its SHA-256 fingerprint %s is not the pinned one", fp);
        return buf;
    }
    long v = tls_trust_verdict(ssl);
    switch (v) {
    case X509_V_OK: return nullptr;
    case X509_V_ERR_CERT_HAS_EXPIRED: return "the certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "the certificate is not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return "the certificate's issuer is unknown (not a trusted certificate authority)";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        std::snprintf(buf, size, "the certificate does not name %.200s", host != nullptr ? host : "the host");
        return buf;
    default:
        std::snprintf(buf, size, "%s", X509_verify_cert_error_string(v));
        return buf;
    }
}

// TLS on the current control connection. 0 up and trusted; -1 refused
// (message printed; the slot is free again).
int start_control(int fd) {
    int i = free_slot();
    if (i < 0) return -1;
    Conn& c = conns[i];
    c.fd = fd;
    c.control = true;
    c.ctx = make_ctx();
    if (c.ctx == nullptr) {
        c = Conn{};
        return -1;
    }
    char why[256];
    if (handshake(i, why, sizeof why) != 0) {
        std::printf("TLS handshake with %s failed: %s.\n", hostname, why);
        std::fflush(stdout);
        release(i);
        return -1;
    }
    if (!tls_verify) {
        std::printf("WARNING: the certificate of %s is NOT verified (tlsverify off).\n", hostname);
    } else if (const char* r = refusal(i, why, sizeof why)) {
        std::printf("Certificate of %s refused: %s. Not logging in.\n", hostname, r);
        std::fflush(stdout);
        release(i);
        return -1;
    } else {
        c.verified = true;
    }
    if (verbose > 0) {
        std::printf("TLS connection: %s, cipher %s.\n", SSL_get_version(c.ssl), SSL_get_cipher_name(c.ssl));
    }
    std::fflush(stdout);
    return 0;
}

// PBSZ 0 and PROT P (RFC 4217 sections 8 and 9) on a protected control
// connection in slot i.
int protect_data(int i, TlsMode mode) {
    if (command("PBSZ 0") == 0 && contconn < 0) return -1;
    TlsNext n = tls_reply_next(TlsStep::Pbsz, reply_string, mode);
    int64_t size = -1;
    if (n == TlsNext::Continue && (!parse_pbsz_reply(reply_string, &size) || size > 0)) {
        // Section 9: a size other than 0 is not for TLS; PROT P is still
        // asked, since TLS frames the data itself.
        if (debug) std::printf("The server's PBSZ reply names a buffer size; ignored.\n");
    }
    if (n == TlsNext::Continue) {
        if (command("PROT P") == 0 && contconn < 0) return -1;
        n = tls_reply_next(TlsStep::Prot, reply_string, mode);
    }
    if (n == TlsNext::Continue) {
        conns[i].prot_p = true;
        return 0;
    }
    if (n == TlsNext::Refuse) {
        std::printf("The server will not protect the data connections (PROT P); not logging in (tls required).\n");
        return -1;
    }
    std::printf("Note: the server will not protect the data connections; files go in clear.\n");
    return 0;
}

}  // namespace

void tls_set_peer_name(const char* host) { std::snprintf(peer_name, sizeof peer_name, "%s", host); }

int tls_implicit_start(int s) { return start_control(s); }

int tls_negotiate() {
    int i = slot_of(contconn);
    if (i >= 0) return protect_data(i, TlsMode::Required);  // implicit: TLS is up
    if (tls_mode == TlsMode::Off) return 0;
    // The server's answer to our own AUTH is not the user's business (a
    // plain server's refusal reads like a login error); the note below says
    // what it meant. debug shows it.
    const int oldverbose = verbose;
    if (!debug) verbose = -1;
    (void)command("AUTH TLS");
    verbose = oldverbose;
    if (contconn < 0) return -1;
    switch (tls_reply_next(TlsStep::Auth, reply_string, tls_mode)) {
    case TlsNext::Handshake: break;
    case TlsNext::Plain:
        std::printf("Note: the server does not offer TLS; the login and the files go in clear.\n");
        std::fflush(stdout);
        return 0;
    default:
        std::printf("The server does not offer TLS (AUTH TLS); not logging in (tls required).\n");
        std::fflush(stdout);
        return -1;
    }
    if (start_control(contconn) != 0) return -1;
    return protect_data(slot_of(contconn), tls_mode == TlsMode::Off ? TlsMode::Try : tls_mode);
}

int tls_data_start(int s) {
    int c = slot_of(contconn);
    if (c < 0 || !conns[c].prot_p || s < 0) return 0;
    int i = free_slot();
    if (i < 0) {
        std::printf("TLS on the data connection failed: too many connections.\n");
        return -1;
    }
    conns[i].fd = s;
    conns[i].parent = c;
    char why[256];
    if (handshake(i, why, sizeof why) != 0) {
        std::printf("TLS on the data connection failed: %s.\n", why);
        std::fflush(stdout);
        release(i);
        return -1;
    }
    if (debug) {
        std::printf("Data connection: %s, session %s.\n", SSL_get_version(conns[i].ssl),
                    SSL_session_reused(conns[i].ssl) ? "resumed" : "new");
    }
    return 0;
}

namespace {
// tls_send, where intr lets an interrupt key end a wait (-2).
ssize_t send_all(int fd, const void* buf, size_t len, bool intr) {
    int i = slot_of(fd);
    if (i < 0) return -1;
    Conn& c = conns[i];
    c.sent = true;
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        ERR_clear_error();
        errno = 0;
        size_t chunk = len - done > (1u << 30) ? (1u << 30) : len - done;
        int r = SSL_write(c.ssl, p + done, static_cast<int>(chunk));
        if (r > 0) {
            done += static_cast<size_t>(r);
            continue;
        }
        int e = SSL_get_error(c.ssl, r);
        int w;
        if (e == SSL_ERROR_WANT_WRITE) {
            w = wait_fd(fd, POLLOUT, 0, intr);
        } else if (e == SSL_ERROR_WANT_READ) {
            w = wait_fd(fd, POLLIN, 0, intr);
        } else {
            int err = errno != 0 ? errno : ECONNRESET;
            ERR_clear_error();
            int bsd = sock16::bsd_errno_from_linux(err);
            sock16::set_tcperrno(bsd);
            return -1;
        }
        if (w == -2) return -2;
        if (w != 1) {
            sock16::set_tcperrno(sock16::BSD_ECONNRESET);
            return -1;
        }
    }
    return static_cast<ssize_t>(done);
}

// The transfer engine's calls (ftp/transfer.h): -1 with errno set, EINTR
// for an interrupt key so that the pump looks at it.
ssize_t xfer_tls_sendv(void*, int sock, iovec* iov, int cnt, bool, bool intr) {
    size_t done = 0;
    for (; cnt > 0; ++iov, --cnt) {
        if (iov->iov_len == 0) continue;
        ssize_t r = send_all(sock, iov->iov_base, iov->iov_len, intr);
        if (r == -2) {
            errno = EINTR;
            return -1;
        }
        if (r < 0) {
            if (errno == 0) errno = ECONNRESET;
            return -1;
        }
        done += iov->iov_len;
        iov->iov_len = 0;
    }
    return static_cast<ssize_t>(done);
}

ssize_t xfer_tls_recv(void*, int sock, void* buf, size_t len, bool whole) {
    ssize_t n = tls_recv(sock, buf, len, whole ? MSG_WAITALL : 0, true);
    if (n == -2) {
        errno = EINTR;
        return -1;
    }
    if (n < 0 && errno != EAGAIN) errno = ECONNRESET;
    return n;
}

// A TLS record holds 16 KiB at most (RFC 8446 section 5.1) and a read
// returns one, so the ring's 256 KiB blocks only cost memory (four of
// them, a megabyte of the process). Two records a block: with one, a
// store through the ring spends a fifth more CPU on its hand-overs. A
// regular file's transfer runs on the main thread, in one such block.
constexpr size_t TLS_BLOCK = 32768;
const XferTransport xfer_tls{xfer_tls_sendv, xfer_tls_recv, false, TLS_BLOCK};
}  // namespace

void tls_attach_transfer(Transfer& t) {
    if (!tls_protected(t.sock)) return;
    t.net = &xfer_tls;
    t.net_ctx = nullptr;
}

void tls_status() {
    int i = slot_of(contconn);
    if (i < 0) {
        std::printf("TLS: %s; setting: %s; verification: %s\n", connected ? "not in use" : "not connected",
                    tls_mode_name(tls_mode), tls_verify ? "on" : "OFF");
        return;
    }
    const Conn& c = conns[i];
    std::printf("TLS: %s, cipher %s; data %s; certificate %s\n", SSL_get_version(c.ssl), SSL_get_cipher_name(c.ssl),
                c.prot_p ? "protected (PROT P)" : "in clear", c.verified ? "verified" : "NOT verified");
}

bool tls_protected(int fd) { return slot_of(fd) >= 0; }

bool tls_control_protected() { return slot_of(contconn) >= 0; }

bool tls_any_control() {
    for (const Conn& c : conns) {
        if (c.ssl != nullptr && c.control) return true;
    }
    return false;
}

ssize_t tls_send(int fd, const void* buf, size_t len) {
    ssize_t r = send_all(fd, buf, len, false);
    return r == -2 ? -1 : r;
}

ssize_t tls_recv(int fd, void* buf, size_t len, int flags, bool interruptible) {
    int i = slot_of(fd);
    if (i < 0) return -1;
    Conn& c = conns[i];
    char* p = static_cast<char*>(buf);
    size_t got = 0;
    bool all = (flags & MSG_WAITALL) != 0;
    // The receive time limit the caller set (a wide block's bound), and
    // otherwise, on the control connection, the reply's.
    int64_t deadline = 0;
    if (interruptible) {
        timeval tv{};
        socklen_t tl = sizeof tv;
        if (ntk::sys_ops.getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &tl) == 0 && (tv.tv_sec != 0 || tv.tv_usec != 0)) {
            deadline = now_ms() + tv.tv_sec * 1000 + tv.tv_usec / 1000;
        }
    } else {
        deadline = reply_deadline();
    }
    while (got < len) {
        ERR_clear_error();
        errno = 0;
        size_t want = len - got > (1u << 30) ? (1u << 30) : len - got;
        int r = SSL_read(c.ssl, p + got, static_cast<int>(want));
        if (r > 0) {
            got += static_cast<size_t>(r);
            if (!all) break;
            continue;
        }
        int e = SSL_get_error(c.ssl, r);
        if (e == SSL_ERROR_ZERO_RETURN) break;  // close_notify: the end of the data
        int w;
        if (e == SSL_ERROR_WANT_READ) {
            w = wait_fd(fd, POLLIN, deadline, interruptible);
        } else if (e == SSL_ERROR_WANT_WRITE) {
            w = wait_fd(fd, POLLOUT, deadline, interruptible);
        } else {
            // An end without close_notify is a truncation (RFC 8446 section
            // 6.1), not the end of the file.
            char why[160];
            unsigned long last = ERR_peek_last_error();
            bool cut = (e == SSL_ERROR_SYSCALL && last == 0 && errno == 0) ||
                       (e == SSL_ERROR_SSL && ERR_GET_REASON(last) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
            failure_text(c.ssl, r, 1, why, sizeof why);
            if (cut && !c.control) std::snprintf(why, sizeof why, "the data connection was cut short (no close_notify)");
            if (got > 0) return static_cast<ssize_t>(got);
            // The pump's reads say why; an abort's drain of the rest is quiet.
            if (!c.control && interruptible) {
                std::fflush(stdout);
                std::fprintf(stderr, "TLS: %s.\n", why);
            }
            sock16::set_tcperrno(sock16::BSD_ECONNRESET);
            return -1;
        }
        if (w == -2) return got > 0 ? static_cast<ssize_t>(got) : -2;
        if (w == 0) {
            if (got > 0) return static_cast<ssize_t>(got);
            errno = EAGAIN;
            sock16::set_tcperrno(sock16::BSD_EWOULDBLOCK);
            return -1;
        }
        if (w < 0) {
            sock16::set_tcperrno(sock16::bsd_errno_from_linux(errno));
            return -1;
        }
    }
    return static_cast<ssize_t>(got);
}

bool tls_pending(int fd) {
    int i = slot_of(fd);
    // Records read ahead but not yet opened count as well.
    return i >= 0 && SSL_has_pending(conns[i].ssl) == 1;
}

void tls_close(int fd) {
    int i = slot_of(fd);
    if (i < 0) return;
    Conn& c = conns[i];
    ERR_clear_error();
    if (!c.control && c.sent) {
        // What came in during a store (session tickets) is read before our
        // close_notify: OpenSSL keeps no ticket that arrives after it.
        char none[1];
        (void)SSL_read(c.ssl, none, 0);
        ERR_clear_error();
    }
    (void)SSL_shutdown(c.ssl);
    if (!c.control && c.sent) {
        // After a store the server still sent what we never read: TLS 1.3
        // session tickets, then its close_notify. They are read through TLS,
        // so the ticket is there for the next data connection (a used one
        // is not resumed twice), and closing over unread bytes would reset
        // the connection, which can cost the server the file's end.
        int64_t deadline = now_ms() + 5000;
        char sink[4096];
        for (;;) {
            ERR_clear_error();
            int r = SSL_read(c.ssl, sink, sizeof sink);
            if (r > 0) continue;
            int e = SSL_get_error(c.ssl, r);
            if (e != SSL_ERROR_WANT_READ || wait_fd(fd, POLLIN, deadline, true) != 1) break;
        }
    }
    ERR_clear_error();
    if (c.control) {
        // Data connections of this control connection go first.
        for (int k = 0; k < MAXCONN; ++k) {
            if (conns[k].ssl != nullptr && !conns[k].control && conns[k].parent == i) release(k);
        }
    }
    release(i);
}
