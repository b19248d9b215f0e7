#!/bin/sh
# Certificates for the TLS tests, made fresh with openssl req / x509:
#   tls_certs.sh DIR
# DIR/ca.pem           the test CA (trusted by the tests through tlsca or SSL_CERT_FILE)
# DIR/good.pem,.key    localhost, 127.0.0.1 and ::1, signed by the CA
# DIR/expired.pem,.key the same names, signed by the CA, expired a day ago
# DIR/wrongname.pem,.key  signed by the CA for wrong.invalid only
# DIR/unknown.pem,.key the good names, signed by another CA nobody trusts
# Each .pem holds the certificate then the key too, for servers that want one file.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=ntkit test CA"
q openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 30 -subj "/CN=ntkit untrusted CA"
leaf() {  # leaf NAME SAN DAYS CA
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$1.ext"
    q openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=${2#DNS:}"
    q openssl x509 -req -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial -out "$1.crt" -days "$3" \
        -extfile "$1.ext"
    cat "$1.crt" "$1.key" >"$1.pem"
}
names='DNS:localhost,IP:127.0.0.1,IP:::1'
leaf good "$names" 30 ca
leaf expired "$names" -1 ca
leaf wrongname 'DNS:wrong.invalid' 30 ca
leaf unknown "$names" 30 other
chmod 644 ./*.pem ./*.key ./*.crt
