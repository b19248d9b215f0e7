#!/bin/bash
# The installed ftp as a new user starts it: no ETC, the default
# configuration, HOME a fresh directory. Every way in logs in, ends in the
# type the server has and moves a file that ASCII type would change
# unchanged both ways (sha256): the command line's host, open at the
# prompt, -n with user, a ~/.netrc, an ftp:// URL, an ftps:// URL (implicit
# TLS, the CA from SSL_CERT_FILE) and a server-to-server copy. The default
# 'tls try' tells a plain server's client once per connection that it goes
# in clear; a self-signed certificate is refused before USER until tlsca
# names it.
# Usage: installed_paths.sh FTP_BINARY BUILD_DIR
. "$(dirname "$0")/lib.sh"
BUILD=$(readlink -f "$2")
unset ETC LD_LIBRARY_PATH LD_PRELOAD SSL_CERT_FILE SSL_CERT_DIR 2>/dev/null || true
PREFIX="$SCRATCH/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "cmake --install"; finish; }
FTP="$PREFIX/bin/ftp"
export HOME="$SCRATCH/home"
mkdir -p "$HOME" "$SCRATCH/work"
CERTS="$SCRATCH/certs"
sh "$SRC_DIR/testing/peers/tls_certs.sh" "$CERTS" || { fail "test certificates"; finish; }
(cd "$CERTS" && openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.crt -days 30 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" >/dev/null 2>&1 &&
    cat self.crt self.key >self.pem) || { fail "self-signed certificate"; finish; }
start_vsftpd() {  # start_vsftpd DIR [configuration lines]
    local port
    read -r port USER PASS < <(VSFTPD_EXTRA="${2:-}" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$1") || return 1
    PIDS="$PIDS $(cat "$1/vsftpd.pid")"
    echo "$port" >"$1/port"
}
V="$SCRATCH/vs" PRO="$SCRATCH/pro" IMP="$SCRATCH/imp" SELF="$SCRATCH/self"
start_vsftpd "$V" || { fail "no vsftpd"; finish; }
read -r PPORT _ _ < <("$SRC_DIR/testing/peers/proftpd_ftp.sh" "$PRO") || { fail "no proftpd"; finish; }
PIDS="$PIDS $(cat "$PRO/proftpd.pid")"
tls_conf() {
    printf 'ssl_enable=YES\nrsa_cert_file=%s\nrsa_private_key_file=%s\nrequire_ssl_reuse=YES\nforce_local_data_ssl=YES\nforce_local_logins_ssl=YES\n' "$1" "$1"
}
start_vsftpd "$IMP" "$(tls_conf "$CERTS/good.pem"; echo implicit_ssl=YES)" || { fail "no implicit-TLS vsftpd"; finish; }
start_vsftpd "$SELF" "$(tls_conf "$CERTS/self.pem")" || { fail "no TLS vsftpd"; finish; }
VPORT=$(cat "$V/port") IPORT=$(cat "$IMP/port") SPORT=$(cat "$SELF/port")
cd "$SCRATCH/work"
# CR LF pairs, bare LFs and NULs: any ASCII-type transfer changes it.
{ head -c 1000000 /dev/urandom; printf 'a\r\nb\nc\r\n'; } >orig.bin
WANT=$(sha orig.bin)
for root in "$V/root" "$IMP/root" "$SELF/root"; do cp orig.bin "$root/served.bin"; chmod 644 "$root/served.bin"; done
cp orig.bin "$PRO/root/served.bin"
NOTE="Note: the server does not offer TLS; the login and the files go in clear."
BINARY="Mode: stream; Type: binary; Form: non-print; Structure: file"

# path NAME OUT ROOT: the put stored the file, the get brought it back, the
# status said binary and the Note came once per plain connection (COUNT).
path() {
    expect_eq "$1: stored as sent" "$(sha "$3/$1.bin" 2>/dev/null)" "$WANT"
    expect_eq "$1: came back whole" "$(sha "$1.back" 2>/dev/null)" "$WANT"
    expect_line "$1: status shows binary" "$2" "$BINARY"
    expect_eq "$1: the clear-text note once per connection" "$(grep -cxF "$NOTE" "$2")" "${4:-1}"
}
login() { printf '%s\n%s\n' "$USER" "$PASS"; }

{ login; echo status; echo "put orig.bin cmdline.bin"; echo "get cmdline.bin cmdline.back"; echo bye; } |
    run_ftp "$SCRATCH/cmdline.out" 127.0.0.1 "$VPORT"
path cmdline "$SCRATCH/cmdline.out" "$V/root"

{ echo "open 127.0.0.1 $PPORT"; login; echo status; echo "put orig.bin open.bin"; echo "get open.bin open.back"
  echo close; echo "open 127.0.0.1 $VPORT"; login; echo "get served.bin served.back"; echo bye; } |
    run_ftp "$SCRATCH/open.out" 
path open "$SCRATCH/open.out" "$PRO/root" 2
expect_eq "open after close: whole" "$(sha served.back 2>/dev/null)" "$WANT"

{ echo "user $USER $PASS"; echo status; echo "put orig.bin user.bin"; echo "get user.bin user.back"; echo bye; } |
    run_ftp "$SCRATCH/user.out" -n 127.0.0.1 "$PPORT"
path user "$SCRATCH/user.out" "$PRO/root"

printf 'machine 127.0.0.1 login %s password %s\nmacdef init\nstatus\n\n' "$USER" "$PASS" >"$HOME/.netrc"
chmod 600 "$HOME/.netrc"
{ echo "put orig.bin netrc.bin"; echo "get netrc.bin netrc.back"; echo bye; } |
    run_ftp "$SCRATCH/netrc.out" 127.0.0.1 "$VPORT"
path netrc "$SCRATCH/netrc.out" "$V/root"
rm "$HOME/.netrc"

mkdir url && (cd url && run_ftp "$SCRATCH/url.out" "ftp://$USER:$PASS@127.0.0.1:$VPORT/served.bin" </dev/null)
expect_eq "ftp:// URL: status" "$(cat "$SCRATCH/url.out.rc")" 0
expect_eq "ftp:// URL: whole" "$(sha url/served.bin 2>/dev/null)" "$WANT"
expect_eq "ftp:// URL: the note once" "$(grep -cxF "$NOTE" "$SCRATCH/url.out")" 1

mkdir ftps && (cd ftps && SSL_CERT_FILE="$CERTS/ca.pem" run_ftp "$SCRATCH/ftps.out" \
    "ftps://$USER:$PASS@localhost:$IPORT/served.bin" </dev/null)
expect_eq "ftps:// URL: status" "$(cat "$SCRATCH/ftps.out.rc")" 0
expect_eq "ftps:// URL: whole" "$(sha ftps/served.bin 2>/dev/null)" "$WANT"
expect_no_line "ftps:// URL: no clear-text note" "$SCRATCH/ftps.out" "$NOTE"

# The self-signed certificate: refused with its reason, nothing of the
# login sent; then trusted through tlsca.
{ login; echo bye; } | run_ftp "$SCRATCH/self.out" 127.0.0.1 "$SPORT"
expect_line "self-signed: refused with its reason" "$SCRATCH/self.out" \
    "Certificate of 127.0.0.1 refused: the certificate's issuer is unknown (not a trusted certificate authority). Not logging in."
if grep -q "USER $USER" "$SELF/vsftpd.log"; then fail "self-signed: USER sent"; else pass "self-signed: no USER sent"; fi
{ echo "tlsca $CERTS/self.crt"; echo "open 127.0.0.1 $SPORT"; login; echo status
  echo "put orig.bin tls.bin"; echo "get tls.bin tls.back"; echo bye; } | run_ftp "$SCRATCH/tls.out"
path tls "$SCRATCH/tls.out" "$SELF/root" 0
expect_line "tlsca: the certificate verified, data protected" "$SCRATCH/tls.out" \
    "TLS: TLSv1.3, cipher TLS_AES_256_GCM_SHA384; data protected (PROT P); certificate verified"

# Server to server: vsftpd primary, proftpd the proxy side, no type set.
{ echo "open 127.0.0.1 $VPORT"; login; echo "proxy open 127.0.0.1 $PPORT"; login
  echo "proxy get served.bin copied.bin"; echo "proxy put copied.bin copied2.bin"; echo "proxy status"; echo bye; } |
    run_ftp "$SCRATCH/proxy.out"
expect_eq "proxy: copied to the proxy side" "$(sha "$PRO/root/copied.bin" 2>/dev/null)" "$WANT"
expect_eq "proxy: copied back" "$(sha "$V/root/copied2.bin" 2>/dev/null)" "$WANT"
expect_line "proxy: status shows binary" "$SCRATCH/proxy.out" "$BINARY"
expect_eq "proxy: the note once per connection" "$(grep -cxF "$NOTE" "$SCRATCH/proxy.out")" 2
finish
