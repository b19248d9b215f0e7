#!/bin/sh
# A stock client (curl) under LD_PRELOAD=libsockgate-preload.so: relayed
# through danted by socks.cfg alone, sent direct by a direct rule, refused
# by a deny rule; and an active-mode FTP download, whose data connection
# the relay accepts for curl (bind, listen, getsockname, accept through the
# SOCKS BIND exchange). usage: preload_curl.sh PRELOAD_LIB PEERS_DIR
set -eu
lib=$1 peers=$2
. "$(dirname "$0")/../../testing/skip.sh"
command -v danted >/dev/null || command -v /usr/sbin/danted >/dev/null || ntk_skip "no danted (dante-server)"
command -v curl >/dev/null || ntk_skip "no curl"

work=$(mktemp -d /tmp/sockgate-preload-XXXXXX)
chmod 755 "$work"
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

set -- $(python3 "$peers/dante.py" "$work")
relay_port=$1; pids="$pids $2"

mkdir "$work/www"
head -c 300000 /dev/urandom > "$work/www/payload"
http_port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.2",0));print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.2 --directory "$work/www" "$http_port" >/dev/null 2>&1 &
pids="$pids $!"
end=$(($(date +%s) + 30))
until curl -s -o /dev/null "http://127.0.0.2:$http_port/" || [ "$(date +%s)" -ge "$end" ]; do sleep 0.05; done

mkdir "$work/etc"
printf '127.0.0.1 localhost\n127.0.0.2 web-host\n' > "$work/etc/hosts"
printf 'socks %s/tcp\n' "$relay_port" > "$work/etc/services"
export ETC="$work/etc" HOSTNAME=localhost USER=tester
unset SOCKS_SERVER SOCKS_NS SOCKS_DOMAIN 2>/dev/null || true

relayed() { grep -c "127.0.0.2.$http_port" "$work/danted.log" || true; }
fetch() { LD_PRELOAD="$lib" curl -s --max-time 10 -o "$work/got" "http://127.0.0.2:$http_port/payload"; }
fail() { echo "FAIL: $*"; exit 1; }

printf 'sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' > "$ETC/socks.cfg"
before=$(relayed)
fetch || fail "relayed fetch: curl exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "relayed fetch: wrong content"
# The relay logs the request a moment after it served it: poll (30 s).
waited=0
until [ "$(relayed)" -gt "$before" ]; do
    [ "$((waited += 1))" -le 600 ] || fail "relay log shows no request"
    sleep 0.05
done

printf 'direct 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' > "$ETC/socks.cfg"
before=$(relayed)
rm -f "$work/got"
fetch || fail "direct fetch: curl exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "direct fetch: wrong content"
sleep 0.3
[ "$(relayed)" -eq "$before" ] || fail "direct rule still went through the relay"

# What the preload object brings into every process: the C library only;
# the resolver library is loaded once a rule or the relay needs a host or
# network name, not for a decision by address or a port from the services
# file (read by the object itself).
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
case "$needed" in
*libstdc++*|*libm.so*|*libgcc_s*|*libhostres*|*libntksys*) fail "the preload object needs $needed" ;;
esac
loaded() { LD_DEBUG=files LD_PRELOAD="$lib" curl -s --max-time 10 -o "$work/got" "http://127.0.0.2:$http_port/payload" 2>&1 |
    grep -c 'file=.*libhostres' || true; }
# A services file the way people write them: the port under an alias,
# after a comment, a CRLF line and a line of another protocol.
printf '# local services\nwww-alt 8000/tcp\r\nsocks %s/udp\nsockproxy %s/tcp socks\nweb %s/tcp\n' \
    "$relay_port" "$relay_port" "$http_port" > "$ETC/services"
# Each row: rules, whether the resolver is loaded, whether the relay is used.
while IFS='|' read -r rules want_loaded want_relay what; do
    printf "$rules" > "$ETC/socks.cfg"
    before=$(relayed)
    rm -f "$work/got"
    n=$(loaded)
    cmp -s "$work/got" "$work/www/payload" || fail "$what: no fetch"
    if [ "$want_loaded" = yes ]; then [ "$n" -gt 0 ] || fail "$what: the resolver was not loaded"
    else [ "$n" -eq 0 ] || fail "$what: the resolver was loaded"; fi
    if [ "$want_relay" = yes ]; then
        waited=0
        until [ "$(relayed)" -gt "$before" ]; do
            [ "$((waited += 1))" -le 600 ] || fail "$what: relay log shows no request"
            sleep 0.05
        done
    else
        sleep 0.3
        [ "$(relayed)" -eq "$before" ] || fail "$what: went through the relay"
    fi
done <<'ROWS'
direct 10.0.0.0 255.0.0.0\ndeny 0.0.0.0 0.0.0.0 eq 23\ndirect 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n|no|no|rules by address and port number
direct 127.0.0.2 255.255.255.255 eq web\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n|no|no|a rule naming a service
sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n|no|yes|a relay by address, its port from the socks service
sockd @=localhost 0.0.0.0 0.0.0.0\n|yes|yes|a relay by name
direct localhost-net 255.0.0.0\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n|yes|yes|a rule naming a host or net
ROWS
printf 'socks %s/tcp\n' "$relay_port" > "$ETC/services"

printf 'deny 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' > "$ETC/socks.cfg"
rc=0; fetch || rc=$?
[ "$rc" -eq 7 ] || fail "deny rule: curl exit $rc, expected 7 (could not connect)"
# Active-mode FTP: control by CONNECT, data by BIND, both through danted.
set -- $(python3 "$(dirname "$0")/mini_ftpd.py" 127.0.0.2 "$work/www"); ftp_port=$1; pids="$pids $2"
printf 'sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' > "$ETC/socks.cfg"
binds_before=$(grep -c 'tcp/bind' "$work/danted.log" || true)
rm -f "$work/got"
LD_PRELOAD="$lib" curl -s --max-time 15 --ftp-port - -o "$work/got" "ftp://127.0.0.2:$ftp_port/payload" ||
    fail "active FTP through the relay: curl exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "active FTP: wrong content"
waited=0
until [ "$(grep -c 'tcp/bind' "$work/danted.log" || true)" -gt "$binds_before" ]; do
    [ "$((waited += 1))" -le 600 ] || fail "relay log shows no BIND"
    sleep 0.05
done
echo "PASS"
