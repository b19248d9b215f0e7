#!/bin/bash
# FTP over TLS (explicit, PROT P) speed of ftp next to curl and lftp against a
# private vsftpd on 127.0.0.1 with TLS forced for logins and data and
# session reuse required: a binary get and put of SIZE_MIB (default 512)
# from a RAM file system. Each round runs every client once, in turn, so the
# machine's changing load falls on all alike; the figures are the median of
# the rounds: wall time of the whole client process, its CPU (user +
# system) per GiB moved, and its peak resident memory.
# The clients trust the test CA alone (SSL_CERT_FILE, --cacert,
# ssl:ca-file); ftp-sys is ftp with the system's store as installed and the
# test CA added by `tlsca`, as a user with a private CA runs it. The same
# get and put without TLS, from a second vsftpd on the same files, make the
# plain table (ftp with its default setting, tls try).
#   bench/ftps_bench.sh [path/to/ftp] [rounds]
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
FTP=$(readlink -f "${1:-$SRC/build/release/ftp/ftp}")
RUNS=${2:-5}
SIZE_MIB=${SIZE_MIB:-512}
DIR=/dev/shm
[ "$(df --output=avail -k "$DIR" | tail -1)" -gt $((SIZE_MIB * 4 * 1024)) ] || DIR=/var/tmp
W=$(mktemp -d "$DIR/ftpsbench.XXXXXX")
chmod 755 "$W"
cleanup() { kill $(cat "$W/srv/vsftpd.pid" "$W/plain/vsftpd.pid" 2>/dev/null) 2>/dev/null; rm -rf "$W"; }
trap cleanup EXIT
"$SRC/testing/peers/tls_certs.sh" "$W/certs"
CA="$W/certs/ca.pem"
read -r PORT USER PASS < <(VSFTPD_EXTRA="ssl_enable=YES
rsa_cert_file=$W/certs/good.crt
rsa_private_key_file=$W/certs/good.key
require_ssl_reuse=YES
force_local_data_ssl=YES
force_local_logins_ssl=YES" "$SRC/testing/peers/vsftpd_ftp.sh" "$W/srv")
ROOT="$W/srv/root"
read -r PLAINPORT _ _ < <("$SRC/testing/peers/vsftpd_ftp.sh" "$W/plain")
rmdir "$W/plain/root" && ln -s "$ROOT" "$W/plain/root"
mkdir -p "$W/etc" "$W/local"
printf 'ftp\t\t21/tcp\n' >"$W/etc/services"
head -c $((SIZE_MIB << 20)) /dev/urandom >"$W/local/up.dat"
cp "$W/local/up.dat" "$ROOT/down.dat"
chown "$USER" "$ROOT/down.dat"
BYTES=$((SIZE_MIB << 20))

# run NAME DIR -- command...: one timed run; appends "wall cpu rss_kib" to
# W/NAME.DIR.MODE (MODE: tls or plain, as the round sets it)
run() {
    local name=$1 dir=$2
    shift 3
    rm -f "$W/out.dat" "$ROOT/up.dat"
    /usr/bin/time -f '%e %U %S %M' -o "$W/time" "$@" >"$W/client.log" 2>&1 || {
        echo "$name $dir failed:" >&2
        cat "$W/client.log" >&2
        exit 1
    }
    local want="$W/local/up.dat" got="$W/out.dat"
    [ "$dir" = put ] && got="$ROOT/up.dat"
    cmp -s "$want" "$got" || { echo "$name $dir: copy differs" >&2; exit 1; }
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$W/time" >>"$W/$name.$dir.$MODE"
}
ftp_cmd() {  # ftp_cmd DIR: the transfer line
    if [ "$1" = put ]; then echo "put $W/local/up.dat up.dat"; else echo "get down.dat $W/out.dat"; fi
}
ftp_run() {
    if [ "$MODE" = plain ]; then
        printf 'user %s %s\nbinary\n%s\nbye\n' "$USER" "$PASS" "$(ftp_cmd "$1")" >"$W/ftp.cmds"
        run ftp "$1" -- env ETC="$W/etc" sh -c "exec '$FTP' -n 127.0.0.1 $PLAINPORT <'$W/ftp.cmds'"
        return
    fi
    printf '%s\n%s\nbinary\n%s\nbye\n' "$USER" "$PASS" "$(ftp_cmd "$1")" >"$W/ftp.cmds"
    run ftp "$1" -- env ETC="$W/etc" SSL_CERT_FILE="$CA" sh -c "exec '$FTP' -T 127.0.0.1 $PORT <'$W/ftp.cmds'"
}
ftp-sys_run() {
    printf 'tlsca %s\nopen 127.0.0.1 %s\nuser %s %s\nbinary\n%s\nbye\n' "$CA" "$PORT" "$USER" "$PASS" \
        "$(ftp_cmd "$1")" >"$W/ftp.cmds"
    run ftp-sys "$1" -- env -u SSL_CERT_FILE -u SSL_CERT_DIR ETC="$W/etc" sh -c "exec '$FTP' -n -T <'$W/ftp.cmds'"
}
curl_run() {
    local url="ftp://127.0.0.1:$PORT/" tls=(--ssl-reqd --cacert "$CA")
    [ "$MODE" = plain ] && url="ftp://127.0.0.1:$PLAINPORT/" tls=()
    if [ "$1" = put ]; then
        run curl put -- curl -sS "${tls[@]}" -u "$USER:$PASS" -T "$W/local/up.dat" "${url}up.dat"
    else
        run curl get -- curl -sS "${tls[@]}" -u "$USER:$PASS" -o "$W/out.dat" "${url}down.dat"
    fi
}
lftp_run() {
    local cmd="get down.dat -o $W/out.dat"
    [ "$1" = put ] && cmd="put $W/local/up.dat -o up.dat"
    local set="set ssl:ca-file $CA; set ftp:ssl-force true; set ftp:ssl-protect-data true" port=$PORT
    [ "$MODE" = plain ] && set="set ftp:ssl-allow false" port=$PLAINPORT
    run lftp "$1" -- lftp -u "$USER,$PASS" -e "$set; $cmd; bye" "127.0.0.1:$port"
}
peers="curl"
command -v lftp >/dev/null && peers="$peers lftp"
for r in $(seq 1 "$RUNS"); do
    for MODE in tls plain; do
        for dir in get put; do
            clients="ftp $peers"
            [ "$MODE" = tls ] && clients="ftp ftp-sys $peers"
            for c in $clients; do "${c}_run" "$dir"; done
        done
    done
done
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for MODE in tls plain; do
    if [ "$MODE" = tls ]; then
        printf 'FTPS (TLS, PROT P) %d MiB from %s, vsftpd on 127.0.0.1, median of %d interleaved rounds\n' \
            "$SIZE_MIB" "$DIR" "$RUNS"
        clients="ftp ftp-sys $peers"
    else
        printf '\nPlain FTP, the same files and rounds\n'
        clients="ftp $peers"
    fi
    printf '%-7s %-4s %10s %12s %14s %10s\n' client dir 'wall s' 'MiB/s' 'CPU s/GiB' 'RSS KiB'
    for dir in get put; do
        for c in $clients; do
            f="$W/$c.$dir.$MODE"
            wall=$(cut -d' ' -f1 "$f" | median)
            cpu=$(cut -d' ' -f2 "$f" | median)
            rss=$(cut -d' ' -f3 "$f" | median)
            awk -v c="$c" -v d="$dir" -v w="$wall" -v u="$cpu" -v m="$rss" -v b="$BYTES" 'BEGIN {
                printf "%-7s %-4s %10.3f %12.1f %14.3f %10d\n", c, d, w, b / 1048576 / w, u / (b / 1073741824), m }'
        done
    done
done
