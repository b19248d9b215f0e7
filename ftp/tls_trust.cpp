// The system's certificate authorities: the hashed directory at once, the
// bundle file when a chain needs it.
#include "ftp/tls_trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {
bool issuer_unknown(long v) {
    switch (v) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return true;
    default: return false;
    }
}

// The bundle file into the store. false: it could not be read (no such
// file, say), which leaves the verdict as it was. Each control
// connection's context asks once, at its one verdict.
bool load_bundle(X509_STORE* store) {
    X509_LOOKUP* file = X509_STORE_add_lookup(store, X509_LOOKUP_file());
    // X509_FILETYPE_DEFAULT: SSL_CERT_FILE, else OpenSSL's default file.
    bool ok = file != nullptr && X509_LOOKUP_load_file(file, nullptr, X509_FILETYPE_DEFAULT) == 1;
    ERR_clear_error();
    return ok;
}
}  // namespace

void tls_trust_setup(SSL_CTX* ctx) {
    X509_LOOKUP* dir = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_hash_dir());
    // X509_FILETYPE_DEFAULT: SSL_CERT_DIR (a list, as OpenSSL reads it),
    // else OpenSSL's default directory.
    if (dir != nullptr) X509_LOOKUP_add_dir(dir, nullptr, X509_FILETYPE_DEFAULT);
    ERR_clear_error();
}

long tls_trust_verdict(SSL* ssl) {
    long v = SSL_get_verify_result(ssl);
    X509_STORE* store = SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
    if (!issuer_unknown(v) || !load_bundle(store)) return v;
    // The check SSL_connect made, again: the peer's chain (the leaf first,
    // on a client), the server purpose, the connection's parameters (the
    // host name) and its security level.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    X509_STORE_CTX* vc = X509_STORE_CTX_new();
    if (chain == nullptr || sk_X509_num(chain) == 0 || vc == nullptr ||
        X509_STORE_CTX_init(vc, store, sk_X509_value(chain, 0), chain) != 1) {
        X509_STORE_CTX_free(vc);
        ERR_clear_error();
        return v;
    }
    X509_STORE_CTX_set_default(vc, "ssl_server");
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(vc);
    X509_VERIFY_PARAM_set_auth_level(param, SSL_get_security_level(ssl));
    X509_VERIFY_PARAM_set1(param, SSL_get0_param(ssl));
    long again = X509_verify_cert(vc) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(vc);
    X509_STORE_CTX_free(vc);
    ERR_clear_error();
    return again;
}
