// FTP over TLS (RFC 4217): AUTH TLS on the control connection, PBSZ 0 and
// PROT P, and the data connections protected with the control
// connection's session resumed; implicit TLS for ftps:// (TLS from the
// first byte). The TLS work itself is OpenSSL's; this file decides when,
// checks the certificate's verdict, and moves bytes.
//
// Each protected socket is found by its descriptor, so the socket calls of
// net.cpp route it through TLS without their callers knowing.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "ftp/tls_policy.h"

// --- settings -----------------------------------------------------------
extern TlsMode tls_mode;     // `tls off|try|required`; try by default
extern int tls_verify;       // 0 only after "tlsverify off": certificates are not checked
extern char tls_cafile[256]; // a CA file trusted besides the system's store, empty none
extern char tls_pin[65];     // SHA-256 of the server's certificate in hex, empty none
extern int tls_implicit;     // the next connection is ftps:// (TLS from the first byte)

void settls(int argc, char* argv[]);
void settlsverify(int argc, char* argv[]);
void settlsca(int argc, char* argv[]);
void settlspin(int argc, char* argv[]);

// --- the connection's steps -------------------------------------------------
// The host as the user named it: the identity the certificate must carry
// (RFC 6125 section 6.2.1: the reference identity is the user's input).
void tls_set_peer_name(const char* host);
// Implicit TLS on the connected control socket s, before the greeting.
// 0 ready; -1 failed (message printed, s left to the caller to close).
int tls_implicit_start(int s);
// Explicit TLS once the greeting was read: AUTH TLS, the handshake, PBSZ
// and PROT, as the setting asks. 0: go on to log in; -1: the connection
// must not be used (message printed); the caller disconnects.
int tls_negotiate();
// The data connection s has just been connected: protect it when the
// control connection has PROT P. 0 ready, -1 failed (message printed).
int tls_data_start(int s);
// A transfer on a protected data socket moves its bytes through TLS (and
// so never by the kernel fast path); others are left as they are.
struct Transfer;
void tls_attach_transfer(Transfer& t);
// A line for `status`.
void tls_status();

// --- used by the socket calls -----------------------------------------------
bool tls_protected(int fd);
// Whether the current control connection is protected; whether any is.
bool tls_control_protected();
bool tls_any_control();
ssize_t tls_send(int fd, const void* buf, size_t len);
// Up to len bytes (all of them with MSG_WAITALL). interruptible: -2 when an
// interrupt key is noted; otherwise a reply's time limit bounds the wait.
ssize_t tls_recv(int fd, void* buf, size_t len, int flags, bool interruptible);
// Bytes already decrypted and waiting (a wait must not block on them).
bool tls_pending(int fd);
// Send close_notify (RFC 8446 section 6.1) and forget the session; the
// descriptor stays open for the caller to close.
void tls_close(int fd);
