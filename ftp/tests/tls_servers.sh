#!/bin/bash
# FTP over TLS against proftpd's mod_tls (TLS required, session reuse
# required by default) and pure-ftpd --tls=2 (TLS required for logins):
# get, put, ls and mget in EPSV, PASV and PORT, compared by sha256. Then,
# on those two and on vsftpd (require_ssl_reuse), a run of ten stores and
# ten retrieves in one session over TLS 1.3: a store brings no new
# session ticket, so a client that needs a fresh one for each data
# connection is refused once the control connection's run out.
. "$(dirname "$0")/lib.sh"
CERTS="$SCRATCH/certs"
"$SRC_DIR/testing/peers/tls_certs.sh" "$CERTS"
export SSL_CERT_FILE="$CERTS/ca.pem"
PEERS=/opt/ntkit-peers
head -c $((3 << 20)) /dev/urandom >"$SCRATCH/down.bin"
head -c 70000 /dev/urandom >"$SCRATCH/m1.bin"
head -c 90000 /dev/urandom >"$SCRATCH/m2.bin"
head -c $((2 << 20)) /dev/urandom >"$SCRATCH/up.bin"
fill_root() {  # fill_root DIR USER
    cp "$SCRATCH/down.bin" "$SCRATCH/m1.bin" "$SCRATCH/m2.bin" "$1/"
    chown "$2" "$1" "$1"/*
}
# rows SERVER PORT USER PASS ROOT MGET-WORDS [cd-dir]
rows() {
    local name=$1 port=$2 user=$3 pass=$4 root=$5 mgetw=$6 dir=${7:-}
    for m in EPSV PASV PORT; do
        case $m in
        EPSV) set_mode="passive on" ;;
        PASV) set_mode="passive on"$'\n'"epsv4" ;;
        PORT) set_mode="passive off" ;;
        esac
        mkdir -p "$SCRATCH/$name-$m" && cd "$SCRATCH/$name-$m"
        { printf '%s\n%s\n' "$user" "$pass"; [ -n "$dir" ] && echo "cd $dir"; echo "$set_mode"; echo get down.bin;
          echo "put $SCRATCH/up.bin up-$m.bin"; echo ls; echo prompt; [ "$mgetw" = 'm*.bin' ] || echo glob; echo "mget $mgetw"; echo status; echo bye; } |
            run_ftp "$SCRATCH/$name-$m.out" -v -d -T 127.0.0.1 "$port"
        expect_line "$name $m: PROT P" "$SCRATCH/$name-$m.out" "---> PROT P"
        grep -q "^---> $m" "$SCRATCH/$name-$m.out" && pass "$name $m: used" || fail "$name $m: not used"
        grep -qE '^TLS: TLSv1\.[23], cipher [A-Z0-9_-]+; data protected \(PROT P\); certificate verified$' \
            "$SCRATCH/$name-$m.out" && pass "$name $m: status" || fail "$name $m: status"
        expect_same "$name $m: get" "$root/down.bin" down.bin
        expect_same "$name $m: put" "$SCRATCH/up.bin" "$root/up-$m.bin"
        expect_same "$name $m: mget 1" "$root/m1.bin" m1.bin
        expect_same "$name $m: mget 2" "$root/m2.bin" m2.bin
        expect_line "$name $m: ls" "$SCRATCH/$name-$m.out" "down.bin"
    done
}
# series SERVER PORT USER PASS ROOT RESUMED [cd-dir]: ten puts and ten gets
# in one session, three or more stores in a row; RESUMED of the twenty data
# connections resume the control connection's session (pure-ftpd issues no
# tickets, so none; it does not ask for reuse either).
SERIES="p p p g p p p p g g g p p p g g g g g g"
series() {
    local name=$1 port=$2 user=$3 pass=$4 root=$5 resumed=$6 dir=${7:-} n=0 k
    mkdir -p "$SCRATCH/$name-series" && cd "$SCRATCH/$name-series"
    for k in $(seq 1 10); do head -c $((100000 + k * 7919)) /dev/urandom >"up$k.bin"; done
    { printf '%s\n%s\n' "$user" "$pass"; [ -n "$dir" ] && echo "cd $dir"; echo status
      np=0 ng=0
      for k in $SERIES; do
          if [ "$k" = p ]; then np=$((np + 1)); echo "put up$np.bin s$np.bin"
          else ng=$((ng + 1)); echo "get s$ng.bin got$ng.bin"; fi
      done
      echo bye; } | run_ftp "$SCRATCH/$name-series.out" -v -d -T 127.0.0.1 "$port"
    grep -qE '^TLS: TLSv1\.3, ' "$SCRATCH/$name-series.out" && pass "$name series: TLS 1.3" ||
        fail "$name series: not TLS 1.3: $(grep '^TLS: ' "$SCRATCH/$name-series.out")"
    for k in $(seq 1 10); do
        [ -f "$root/s$k.bin" ] && [ "$(sha "up$k.bin")" = "$(sha "$root/s$k.bin")" ] &&
            [ -f "got$k.bin" ] && [ "$(sha "up$k.bin")" = "$(sha "got$k.bin")" ] && n=$((n + 1))
    done
    expect_eq "$name series: files put and got back whole" "$n" 10
    expect_eq "$name series: data connections over TLS 1.3" \
        "$(grep -cE '^Data connection: TLSv1\.3, session (new|resumed)\.$' "$SCRATCH/$name-series.out")" 20
    expect_eq "$name series: data connections resumed" \
        "$(grep -c '^Data connection: TLSv1\.3, session resumed\.$' "$SCRATCH/$name-series.out")" "$resumed"
    grep -E '^(425|522) ' "$SCRATCH/$name-series.out" | head -3
}

# --- proftpd with mod_tls ------------------------------------------------------------
P="$SCRATCH/proftpd"
mkdir -p "$P"
read -r PPORT PUSER PPASS < <(PROFTPD_EXTRA="ModulePath $PEERS/proftpd-mod-crypto/usr/lib/proftpd
LoadModule mod_tls.c
<IfModule mod_tls.c>
TLSEngine on
TLSRequired on
TLSRSACertificateFile $CERTS/good.crt
TLSRSACertificateKeyFile $CERTS/good.key
TLSProtocol TLSv1.2 TLSv1.3
TLSLog $P/tls.log
</IfModule>" "$SRC_DIR/testing/peers/proftpd_ftp.sh" "$P") || { fail "proftpd with mod_tls did not start"; finish; }
PIDS="$PIDS $(cat "$P/proftpd.pid")"
fill_root "$P/root" "$PUSER"
rows proftpd "$PPORT" "$PUSER" "$PPASS" "$P/root" 'm*.bin'
series proftpd "$PPORT" "$PUSER" "$PPASS" "$P/root" 20
# Without AUTH TLS proftpd's TLSRequired refuses the login.
{ echo "tls off"; echo "open 127.0.0.1 $PPORT"; echo "user $PUSER $PPASS"; echo bye; } | run_ftp "$SCRATCH/proftpd-off.out" -v -n
grep -q '^230' "$SCRATCH/proftpd-off.out" && fail "proftpd: a plain login went through" || pass "proftpd: plain login refused"

# --- pure-ftpd --tls=2 ------------------------------------------------------------------
U="$SCRATCH/pure"
mkdir -p "$U/root"
user=${FTP_TEST_USER:-ftptest} pass=${FTP_TEST_PASSWORD:-ftptest-pw} dir=$U
. "$SRC_DIR/testing/peers/ftp_test_user.sh"
UPORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$PEERS/pure-ftpd/usr/sbin/pure-ftpd" -S "127.0.0.1,$UPORT" -l unix -E --tls=2 \
    --certfile="$CERTS/good.crt,$CERTS/good.key" >"$U/out" 2>&1 &
PIDS="$PIDS $!"
settle 30 answers 127.0.0.1 "$UPORT" || fail "pure-ftpd does not answer"
chmod 755 "$U"
fill_root "$U/root" "$user"
# The account's home is /: the files are reached after a cd. pure-ftpd
# answers NLST with a name (TLS or not) by "550 Can't check for file
# existence", so its mget names the files with globbing off (no NLST).
rows pure-ftpd "$UPORT" "$user" "$pass" "$U/root" "m1.bin m2.bin" "$U/root"
series pure-ftpd "$UPORT" "$user" "$pass" "$U/root" 0 "$U/root"

# --- vsftpd, session reuse required ---------------------------------------------------
V="$SCRATCH/vsftpd"
read -r VPORT VUSER VPASS < <(VSFTPD_EXTRA="ssl_enable=YES
rsa_cert_file=$CERTS/good.crt
rsa_private_key_file=$CERTS/good.key
require_ssl_reuse=YES
force_local_data_ssl=YES
force_local_logins_ssl=YES" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$V") || { fail "vsftpd did not start"; finish; }
PIDS="$PIDS $(cat "$V/vsftpd.pid")"
chown "$VUSER" "$V/root"
series vsftpd "$VPORT" "$VUSER" "$VPASS" "$V/root" 20
finish
