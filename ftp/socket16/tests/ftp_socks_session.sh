#!/bin/sh
# An ftp session through a SOCKS v4 relay: danted and vsftpd on 127.0.0.1,
# the control connection relayed with CONNECT, each data connection with
# BIND. Files are checked by SHA-256 and the relay's log must show both
# kinds of request.
# Usage: ftp_socks_session.sh FTP_BINARY PEERS_DIR
set -eu
ftp=$1
peers=$2
work=$(mktemp -d /tmp/ftpsocks.XXXXXX)
chmod 755 "$work"
relay_pid=
cleanup() {
    [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
    [ -f "$work/v/vsftpd.pid" ] && kill "$(cat "$work/v/vsftpd.pid")" 2>/dev/null || true
    [ -n "${KEEP:-}" ] && return
    rm -rf "$work"
}
trap cleanup EXIT HUP INT PIPE TERM

fail() {
    echo "FAIL: $*"
    echo "--- ftp output"; cat "$work/out.txt" 2>/dev/null || true
    echo "--- relay log"; cat "$work/d/danted.log" 2>/dev/null || true
    exit 1
}

# Connections to 127.0.0.1 never go through a relay, so the server moves
# to 127.0.0.2: the launcher's server is restarted there.
sh "$peers/vsftpd_ftp.sh" "$work/v" >"$work/v.out"
read -r port user pass <"$work/v.out"
kill "$(cat "$work/v/vsftpd.pid")"
sed -i 's/^listen_address=.*/listen_address=127.0.0.2/' "$work/v/vsftpd.conf"
# Once the old server has let go of the port (30 s at most).
waited=0
while ss -Hltn "sport = :$port" | grep -q .; do
    [ "$((waited += 1))" -le 600 ] || fail "the first server still holds port $port"
    sleep 0.05
done
vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
"$vsftpd" "$work/v/vsftpd.conf" >"$work/v/vsftpd.out" 2>&1 &
echo $! >"$work/v/vsftpd.pid"
i=0
until python3 -c "import socket,sys; socket.create_connection(('127.0.0.2', $port), 0.2)" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 300 ] || fail "vsftpd did not start on 127.0.0.2"
    sleep 0.1
done
mkdir -p "$work/d"
chmod 755 "$work/d"
python3 "$peers/dante.py" "$work/d" >"$work/d.out"
read -r relay_port relay_pid <"$work/d.out"

mkdir -p "$work/etc" "$work/cwd"
printf '127.0.0.1 localhost\n127.0.0.2 ftpserver\n' >"$work/etc/hosts"
printf 'ftp 21/tcp\nsocks %s/tcp\n' "$relay_port" >"$work/etc/services"
printf 'sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' >"$work/etc/socks.cfg"
head -c 3000000 /dev/urandom >"$work/data.bin"

cd "$work/cwd"
printf 'open 127.0.0.2 %s\nuser %s %s\nbinary\nput %s up.bin\nget up.bin down.bin\nls\nquit\n' \
    "$port" "$user" "$pass" "$work/data.bin" |
    ETC="$work/etc" USER=tester HOSTNAME=localhost timeout 60 "$ftp" -P -i -n -v >"$work/out.txt" 2>&1 ||
    fail "ftp exited with $?"

want=$(sha256sum <"$work/data.bin")
[ "$(sha256sum <"$work/v/root/up.bin")" = "$want" ] || fail "stored file differs"
[ "$(sha256sum <"$work/cwd/down.bin")" = "$want" ] || fail "received file differs"
[ "$(grep -c '^226 ' "$work/out.txt")" -ge 3 ] || fail "not every transfer completed"
grep -q 'up.bin' "$work/out.txt" || fail "listing lacks up.bin"

# danted logs one line per relayed request: the control connection is a
# tcp/connect to the server, each data connection a tcp/bind followed by
# a tcp/bindreply when the server connects (put, get, ls: three).
log="$work/d/danted.log"
waited=0
while [ "$(grep -c 'tcp/bindreply' "$log")" -lt 3 ] && [ "$((waited += 1))" -le 600 ]; do sleep 0.05; done
[ "$(grep 'tcp/connect' "$log" | grep -c "127.0.0.2.$port")" -eq 1 ] || fail "control connection not relayed by CONNECT"
[ "$(grep -c 'tcp/bindreply' "$log")" -ge 3 ] || fail "data connections not relayed by BIND"
echo "ok: control connection by CONNECT, $(grep -c 'tcp/bindreply' "$log") data connections by BIND"
