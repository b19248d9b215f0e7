// The system's certificate authorities for TLS, read as the verdict needs
// them: the hashed directory (SSL_CERT_DIR, else OpenSSL's default) gives
// up only the issuers a chain asks for, while a bundle file
// (SSL_CERT_FILE, else OpenSSL's default) is parsed whole, a megabyte for
// the system's bundle. The bundle is read only when the directory cannot
// complete the server's chain.
#pragma once

#include <openssl/ssl.h>

// The directory lookup on a new context's store.
void tls_trust_setup(SSL_CTX* ctx);
// The verdict on the server's chain after the handshake on ssl (an
// X509_V_ value): OpenSSL's own, or when that found no trusted issuer,
// the chain checked again with the bundle file read too.
long tls_trust_verdict(SSL* ssl);
