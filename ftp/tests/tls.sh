#!/bin/bash
# FTP over TLS against vsftpd with TLS forced for logins and data and
# session reuse required: transfers in every data-connection mode over
# IPv4 and IPv6, the certificate checks and their refusals, a pinned
# certificate, tls required against a plain server, hostile handshakes,
# implicit TLS (ftps://), resume and the refused proxy copy.
. "$(dirname "$0")/lib.sh"
CERTS="$SCRATCH/certs"
"$SRC_DIR/testing/peers/tls_certs.sh" "$CERTS"
# start_vsftpd NAME CERT [extra lines] -> VPORT VUSER VPASS, root $SCRATCH/NAME/root
start_vsftpd() {
    local dir="$SCRATCH/$1"
    local extra="ssl_enable=YES
rsa_cert_file=$CERTS/$2.crt
rsa_private_key_file=$CERTS/$2.key
require_ssl_reuse=YES
force_local_data_ssl=YES
force_local_logins_ssl=YES
${3:-}"
    [ "$2" = plain ] && extra=${3:-}
    read -r VPORT VUSER VPASS < <(VSFTPD_EXTRA="$extra" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$dir") ||
        { echo "vsftpd did not start"; exit 1; }
    PIDS="$PIDS $(cat "$dir/vsftpd.pid")"
}
creds() { printf '%s\n%s\n' "$VUSER" "$VPASS"; }
# The test CA is trusted the way OpenSSL-based tools are told: SSL_CERT_FILE.
export SSL_CERT_FILE="$CERTS/ca.pem"

start_vsftpd good good
GOODPORT=$VPORT
ROOT="$SCRATCH/good/root"
head -c $((3 << 20)) /dev/urandom >"$ROOT/down.bin"
head -c 70000 /dev/urandom >"$ROOT/m1.bin"
head -c 90000 /dev/urandom >"$ROOT/m2.bin"
head -c $((2 << 20)) /dev/urandom >"$SCRATCH/up.bin"
chown "$VUSER" "$ROOT"/*

# --- get, put, ls, mget in each data-connection mode --------------------------------
# EPSV: passive with EPSV; PASV: passive without; PORT: active (EPRT is
# the IPv6 rows').
for m in EPSV PASV PORT; do
    case $m in
    EPSV) set_mode="passive on" ;;
    PASV) set_mode="passive on"$'\n'"epsv4" ;;
    PORT) set_mode="passive off" ;;
    esac
    mkdir -p "$SCRATCH/w$m" && cd "$SCRATCH/w$m"
    { creds; echo "$set_mode"; echo status; echo get down.bin; echo "put $SCRATCH/up.bin up-$m.bin"; echo ls;
      echo prompt; echo "mget m*.bin"; echo bye; } | run_ftp "$SCRATCH/$m.out" -v -d 127.0.0.1 "$VPORT"
    expect_line "$m: AUTH TLS first" "$SCRATCH/$m.out" "---> AUTH TLS"
    expect_line "$m: data protected" "$SCRATCH/$m.out" "---> PROT P"
    expect_line "$m: logged in" "$SCRATCH/$m.out" "230 Login successful."
    grep -q "^---> $m" "$SCRATCH/$m.out" && pass "$m: used" || fail "$m: not used"
    grep -qE '^TLS: TLSv1\.[23], cipher [A-Z0-9_-]+; data protected \(PROT P\); certificate verified$' "$SCRATCH/$m.out" &&
        pass "$m: status shows protocol, cipher, protection" || fail "$m: status line"
    expect_same "$m: get" "$ROOT/down.bin" down.bin
    expect_same "$m: put" "$SCRATCH/up.bin" "$ROOT/up-$m.bin"
    expect_same "$m: mget 1" "$ROOT/m1.bin" m1.bin
    expect_same "$m: mget 2" "$ROOT/m2.bin" m2.bin
    expect_line "$m: ls" "$SCRATCH/$m.out" "down.bin"
    expect_no_line "$m: no session refused" "$SCRATCH/$m.out" "522 SSL connection failed: session reuse required"
    n=$(grep -c '^Data connection: TLSv1\.[23], session resumed\.$' "$SCRATCH/$m.out")
    [ "$n" -ge 6 ] && pass "$m: every data connection resumed the session ($n)" || fail "$m: resumed $n"
done

# --- resume over TLS: a copy cut at 40 % is completed, both ways ----------------------
cd "$SCRATCH/wEPSV"
head -c $((3 * (1 << 20) * 4 / 10)) "$ROOT/down.bin" >part.bin
head -c $((2 * (1 << 20) * 4 / 10)) "$SCRATCH/up.bin" >"$ROOT/rput.bin" && chown "$VUSER" "$ROOT/rput.bin"
{ creds; echo reget down.bin part.bin; echo reput "$SCRATCH/up.bin" rput.bin; echo bye; } |
    run_ftp "$SCRATCH/resume.out" -v -d 127.0.0.1 "$VPORT"
expect_line "reget over TLS sends REST" "$SCRATCH/resume.out" "---> REST $((3 * (1 << 20) * 4 / 10))"
expect_same "reget over TLS" "$ROOT/down.bin" part.bin
expect_same "reput over TLS" "$SCRATCH/up.bin" "$ROOT/rput.bin"

# --- a proxy copy is refused on a protected connection ---------------------------------
{ creds; echo "proxy open 127.0.0.1 $VPORT"; creds; echo proxy get down.bin copy.bin; echo bye; } |
    run_ftp "$SCRATCH/proxy.out" -v 127.0.0.1 "$VPORT"
expect_line "proxy copy refused" "$SCRATCH/proxy.out" "Proxy copies between servers are not supported over TLS; not started."
[ ! -e "$ROOT/copy.bin" ] && pass "nothing copied" || fail "a copy was made"

# --- the CA from tlsca instead of the environment; verification off -------------------
cd "$SCRATCH"
{ echo "tlsca $CERTS/ca.pem"; echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo binary; echo "get down.bin ca.bin"; echo bye; } |
    SSL_CERT_FILE=/nonexistent run_ftp "$SCRATCH/tlsca.out" -v -n
expect_same "tlsca trusts the test CA" "$ROOT/down.bin" ca.bin
# SSL_CERT_DIR: a directory of hashed CA files, as OpenSSL reads it.
mkdir -p "$SCRATCH/cadir" && cp "$CERTS/ca.pem" "$SCRATCH/cadir/"
openssl rehash "$SCRATCH/cadir" 2>/dev/null || c_rehash "$SCRATCH/cadir" >/dev/null
{ echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo pwd; echo bye; } |
    SSL_CERT_FILE=/nonexistent SSL_CERT_DIR="$SCRATCH/cadir" run_ftp "$SCRATCH/cadir.out" -v -n
expect_line "SSL_CERT_DIR trusts the test CA" "$SCRATCH/cadir.out" "230 Login successful."
# The bundle file is parsed whole, so it is read only when the directory
# cannot complete the chain: with the CA in SSL_CERT_DIR it is never opened;
# with an empty directory it is, and it alone trusts the CA.
mkdir -p "$SCRATCH/emptydir"
for d in cadir emptydir; do
    { echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo pwd; echo bye; } >"$SCRATCH/bundle.cmds"
    SSL_CERT_DIR="$SCRATCH/$d" strace -f -qq -e trace=open,openat -o "$SCRATCH/bundle-$d.strace" \
        "$FTP_BIN" -v -n <"$SCRATCH/bundle.cmds" >"$SCRATCH/bundle-$d.out" 2>&1
    expect_line "bundle, $d: logged in" "$SCRATCH/bundle-$d.out" "230 Login successful."
done
grep -qF "\"$SSL_CERT_FILE\"" "$SCRATCH/bundle-cadir.strace" && fail "the bundle was read although the directory had the CA" ||
    pass "the directory's CA: the bundle not read"
grep -qF "\"$SSL_CERT_FILE\"" "$SCRATCH/bundle-emptydir.strace" && pass "an empty directory: the bundle read" ||
    fail "an empty directory: the bundle not read"
{ echo "open 127.0.0.1 $VPORT"; } | SSL_CERT_FILE=/nonexistent run_ftp "$SCRATCH/noca.out" -v -n
expect_line "without the CA the issuer is unknown" "$SCRATCH/noca.out" \
    "Certificate of 127.0.0.1 refused: the certificate's issuer is unknown (not a trusted certificate authority). Not logging in."
{ echo "tlsverify off"; echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo pwd; echo status; echo bye; } |
    SSL_CERT_FILE=/nonexistent run_ftp "$SCRATCH/noverify.out" -v -n
expect_line "unverified connection said so" "$SCRATCH/noverify.out" \
    "WARNING: the certificate of 127.0.0.1 is NOT verified (tlsverify off)."
grep -q '; certificate NOT verified$' "$SCRATCH/noverify.out" && pass "status says not verified" || fail "status: not verified"
expect_line "tlsverify takes words only" /dev/stdin "usage: tlsverify [ on | off ]" \
    < <(echo "tlsverify no" | run_ftp "$SCRATCH/tv.out"; cat "$SCRATCH/tv.out")

# --- Ctrl-C during a protected get: ABOR alone, and the session goes on -----------------
start_vsftpd slow good "local_max_rate=2000000"
head -c $((8 << 20)) /dev/urandom >"$SCRATCH/slow/root/big.bin" && chown "$VUSER" "$SCRATCH/slow/root/big.bin"
mkdir -p "$SCRATCH/wslow" && cd "$SCRATCH/wslow"
{ creds; echo get big.bin; echo pwd; echo get big.bin again.bin; echo bye; } >cmds
# interrupt_ftp OUT WHAT CHECK [options]: ftp runs ./cmds against VPORT,
# and gets the key once CHECK PID 1MiB holds: the transfer is well under
# way (1 MiB of 8 at 2 MB/s). The key goes to ftp itself: timeout(1) would
# pass it on to its whole process group as well, a second key in the
# middle of the abort.
interrupt_ftp() {
    local out=$1 what=$2 check=$3 fpid watchdog
    shift 3
    "$FTP_BIN" "$@" 127.0.0.1 "$VPORT" <cmds >"$out" 2>&1 &
    fpid=$!
    ( sleep 120; kill "$fpid" 2>/dev/null ) &
    watchdog=$!
    settle 60 "$check" "$fpid" $((1 << 20)) || fail "$what: the transfer did not start"
    kill -INT "$fpid"
    wait "$fpid"
    kill "$watchdog" 2>/dev/null
}
interrupt_ftp "$SCRATCH/intr.out" interrupt has_received -v -d
expect_line "interrupt: the server read ABOR" "$SCRATCH/intr.out" "225 No transfer to ABOR."
grep -q '^257 ' "$SCRATCH/intr.out" && pass "interrupt: the session goes on" || fail "interrupt: the session goes on"
expect_same "interrupt: the next get is whole" "$SCRATCH/slow/root/big.bin" again.bin
grep -q 'TLS: ' "$SCRATCH/intr.out" && fail "interrupt: a TLS error shown" || pass "interrupt: no TLS error shown"

# --- Ctrl-C during a protected put, the server taking 2 MB/s: the send ends ------------
head -c $((8 << 20)) /dev/urandom >"$SCRATCH/bigup.bin"
head -c $((1 << 20)) /dev/urandom >"$SCRATCH/smallup.bin"
{ creds; echo "put $SCRATCH/bigup.bin bigup.bin"; echo pwd; echo "put $SCRATCH/smallup.bin smallup.bin"; echo bye; } >cmds
interrupt_ftp "$SCRATCH/intrput.out" "interrupted put" has_sent -v
expect_line "interrupted put: said so" "$SCRATCH/intrput.out" "send aborted"
grep -q '^257 ' "$SCRATCH/intrput.out" && pass "interrupted put: the session goes on" ||
    fail "interrupted put: the session goes on"
expect_same "interrupted put: the next put is whole" "$SCRATCH/smallup.bin" "$SCRATCH/slow/root/smallup.bin"
kill "$(cat "$SCRATCH/slow/vsftpd.pid")"

# --- hash marks over TLS: one per 8192 bytes, both ways ------------------------------------
cd "$SCRATCH/wEPSV"
{ creds; echo hash; echo get down.bin hashed.bin; echo "put $SCRATCH/up.bin hashed-up.bin"; echo bye; } |
    run_ftp "$SCRATCH/hash.out" 127.0.0.1 "$GOODPORT"
marks=$(tr -cd '#\n' <"$SCRATCH/hash.out" | awk 'length($0) > 0 { printf "%d ", length($0) }')
[ "$marks" = "384 256 " ] && pass "hash marks: 3 MiB get, 2 MiB put" || fail "hash marks: '$marks', not '384 256 '"
expect_same "hash marks: get" "$ROOT/down.bin" hashed.bin
expect_same "hash marks: put" "$SCRATCH/up.bin" "$ROOT/hashed-up.bin"

# --- refused certificates: expired, wrong name, unknown CA; none logs in ---------------------
refused() {  # refused NAME CERT REASON
    start_vsftpd "$1" "$2"
    { creds; echo bye; } | run_ftp "$SCRATCH/$1.out" -v -d 127.0.0.1 "$VPORT"
    expect_line "$1 refused" "$SCRATCH/$1.out" "Certificate of 127.0.0.1 refused: $3. Not logging in."
    expect_no_line "$1: no USER sent" "$SCRATCH/$1.out" "---> USER $VUSER"
    grep -q '^---> PASS' "$SCRATCH/$1.out" && fail "$1: password sent" || pass "$1: no password sent"
}
refused expired expired "the certificate has expired"
refused wrongname wrongname "the certificate does not name 127.0.0.1"
refused unknown unknown "the certificate's issuer is unknown (not a trusted certificate authority)"

# --- a pinned certificate: accepted although its CA is unknown; another pin refuses -------------
pin=$(openssl x509 -in "$CERTS/unknown.crt" -noout -fingerprint -sha256 | cut -d= -f2)
cd "$SCRATCH"
cp "$ROOT/down.bin" "$SCRATCH/unknown/root/down.bin"
{ echo "tlspin $pin"; echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo binary; echo "get down.bin pinned.bin"; echo bye; } |
    run_ftp "$SCRATCH/pin.out" -v -n
expect_line "pinned: logged in" "$SCRATCH/pin.out" "230 Login successful."
expect_same "pinned: get" "$ROOT/down.bin" pinned.bin
other=$(openssl x509 -in "$CERTS/good.crt" -noout -fingerprint -sha256 | cut -d= -f2 | tr -d : | tr A-F a-f)
{ echo "tlspin $other"; echo "open 127.0.0.1 $VPORT"; echo bye; } | run_ftp "$SCRATCH/pin2.out" -v -n
grep -q "^Certificate of 127.0.0.1 refused: its SHA-256 fingerprint [0-9a-f]\{64\} is not the pinned one. Not logging in.$" \
    "$SCRATCH/pin2.out" && pass "another pin refuses" || fail "another pin refuses"

# --- tls required against a plain server: refused before USER; try goes on with a note -----------
start_vsftpd plain plain
{ creds; echo bye; } | run_ftp "$SCRATCH/req.out" -v -d -T 127.0.0.1 "$VPORT"
expect_line "required: refused" "$SCRATCH/req.out" "The server does not offer TLS (AUTH TLS); not logging in (tls required)."
expect_no_line "required: no USER" "$SCRATCH/req.out" "---> USER $VUSER"
{ echo "tls required"; echo "open 127.0.0.1 $VPORT"; echo bye; } | run_ftp "$SCRATCH/req2.out" -v -d -n
expect_line "tls required as a command" "$SCRATCH/req2.out" "The server does not offer TLS (AUTH TLS); not logging in (tls required)."
{ creds; echo status; echo bye; } | run_ftp "$SCRATCH/try.out" -v 127.0.0.1 "$VPORT"
expect_line "try: the note" "$SCRATCH/try.out" "Note: the server does not offer TLS; the login and the files go in clear."
# vsftpd refuses our AUTH with a 530 that reads like a failed login: not shown.
expect_no_line "try: the server's refusal of AUTH is not shown" "$SCRATCH/try.out" "530 Please login with USER and PASS."
expect_line "try: logged in" "$SCRATCH/try.out" "230 Login successful."
expect_line "try: status" "$SCRATCH/try.out" "TLS: not in use; setting: try; verification: on"
{ echo "tls off"; echo "open 127.0.0.1 $VPORT"; echo "user $VUSER $VPASS"; echo bye; } | run_ftp "$SCRATCH/off.out" -v -d -n
expect_no_line "off: no AUTH" "$SCRATCH/off.out" "---> AUTH TLS"
expect_line "off: logged in" "$SCRATCH/off.out" "230 Login successful."

# --- hostile handshakes end in bounded time with the reason --------------------------------
hostile() {  # hostile SCENARIO EXPECTED-LINE
    start_hostile "$1"
    t0=$(date +%s%N)
    { echo "timeout 3"; echo "open 127.0.0.1 $HPORT"; echo bye; } | run_ftp "$SCRATCH/$1.out" -v -n
    ms=$((($(date +%s%N) - t0) / 1000000))
    expect_line "$1: reason" "$SCRATCH/$1.out" "$2"
    [ "$ms" -lt 10000 ] && pass "$1: over in ${ms} ms" || fail "$1: took ${ms} ms"
    grep -q '^got USER' "$SCRATCH/$1.log" && fail "$1: USER sent" || pass "$1: no USER sent"
}
hostile tls-close "TLS handshake with 127.0.0.1 failed: the server closed the connection."
hostile tls-truncated "TLS handshake with 127.0.0.1 failed: no answer within 3 seconds."
hostile tls-truncated-close "TLS handshake with 127.0.0.1 failed: the server closed the connection."
hostile tls-garbage "TLS handshake with 127.0.0.1 failed: wrong version number."
# A protected download whose data connection ends without close_notify is
# a truncation, not the end of the file (RFC 8446 section 6.1).
rm -f "$SCRATCH/cut.port"
/usr/bin/python3 "$SRC_DIR/testing/peers/tls_hostile_ftp.py" "$SCRATCH/cut.port" "$CERTS/good.crt" "$CERTS/good.key" \
    >"$SCRATCH/cut.log" 2>&1 &
PIDS="$PIDS $!"
settle 30 test -f "$SCRATCH/cut.port" || fail "the cutting server did not start"
cd "$SCRATCH"
{ echo u; echo p; echo get cut.bin; echo bye; } | run_ftp "$SCRATCH/cut.out" -v 127.0.0.1 "$(cat "$SCRATCH/cut.port")"
expect_line "a cut data connection is told" "$SCRATCH/cut.out" "TLS: the data connection was cut short (no close_notify)."
grep -q '^netin: ' "$SCRATCH/cut.out" && pass "the receive failed" || fail "the receive failed"
start_hostile syst-other
{ echo "open 127.0.0.1 $HPORT"; echo bye; } | run_ftp "$SCRATCH/reqh.out" -v -n -T
grep -q '^got USER' "$SCRATCH/syst-other.log" && fail "required: USER sent to a server without TLS" ||
    pass "required: nothing after AUTH"
grep -q '^got AUTH' "$SCRATCH/syst-other.log" && pass "required: AUTH asked" || fail "required: AUTH asked"

# --- implicit TLS: ftps:// -----------------------------------------------------------------------
start_vsftpd implicit good "implicit_ssl=YES"
cp "$ROOT/down.bin" "$SCRATCH/implicit/root/down.bin"
mkdir -p "$SCRATCH/wimp" && cd "$SCRATCH/wimp"
run_ftp "$SCRATCH/implicit.out" "ftps://$VUSER:$VPASS@localhost:$VPORT/down.bin" </dev/null
expect_same "ftps:// URL" "$ROOT/down.bin" down.bin
expect_eq "ftps:// exit status" "$(cat "$SCRATCH/implicit.out.rc")" 0

# --- IPv6 ---------------------------------------------------------------------------------------
if /usr/bin/python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
    start_vsftpd v6 good
    SRV="$SCRATCH/v6"
    kill "$(cat "$SRV/vsftpd.pid")"
    sed -i -e 's/^listen=YES/listen=NO/' -e 's/^listen_ipv6=NO/listen_ipv6=YES/' \
        -e 's/^listen_address=.*/listen_address6=::1/' "$SRV/vsftpd.conf"
    settle 10 gone "$(cat "$SRV/vsftpd.pid")" || fail "IPv6: the IPv4 vsftpd did not end"
    "$(command -v vsftpd || echo /usr/sbin/vsftpd)" "$SRV/vsftpd.conf" >"$SRV/vsftpd6.out" 2>&1 &
    PIDS="$PIDS $!"
    settle 30 answers ::1 "$VPORT" || fail "IPv6: vsftpd does not answer on ::1"
    cp "$ROOT/down.bin" "$SRV/root/down.bin"
    for pm in on off; do
        mkdir -p "$SCRATCH/w6$pm" && cd "$SCRATCH/w6$pm"
        { creds; echo "passive $pm"; echo get down.bin; echo "put $SCRATCH/up.bin up.bin"; echo ls; echo bye; } |
            run_ftp "$SCRATCH/v6$pm.out" -v -d ::1 "$VPORT"
        expect_same "IPv6 passive $pm: get" "$ROOT/down.bin" down.bin
        expect_same "IPv6 passive $pm: put" "$SCRATCH/up.bin" "$SRV/root/up.bin"
        grep -q '^Data connection: TLSv1\.[23], session resumed\.$' "$SCRATCH/v6$pm.out" &&
            pass "IPv6 passive $pm: resumed" || fail "IPv6 passive $pm: resumed"
        rm -f "$SRV/root/up.bin"
    done
    expect_line "IPv6: EPSV" "$SCRATCH/v6on.out" "---> EPSV"
    grep -q '^---> EPRT |2|::1|' "$SCRATCH/v6off.out" && pass "IPv6: EPRT" || fail "IPv6: EPRT"
else
    fail "no IPv6 loopback for the IPv6 rows"
fi
finish
