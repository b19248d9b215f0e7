#!/bin/sh
# sockgate-run with stock clients through a real relay (danted): the relay
# from -s host:port or SOCKS_SERVER=host:port without any services entry,
# the rules file from -f, one -v line per decision, a deny rule's message
# naming the rule and the file, rule errors naming the file; curl, wget,
# python's http client and ssh all relayed.
# usage: wrapper_clients.sh SOCKGATE_RUN PEERS_DIR
set -eu
run=$1 peers=$2
. "$(dirname "$0")/../../testing/skip.sh"
command -v /usr/sbin/danted >/dev/null || command -v danted >/dev/null || ntk_skip "no danted (dante-server)"
command -v curl >/dev/null || ntk_skip "no curl"

work=$(mktemp -d /tmp/sockgate-run-XXXXXX)
chmod 755 "$work"
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"; exit 1; }

set -- $(python3 "$peers/dante.py" "$work")
relay_port=$1; pids="$pids $2"

mkdir "$work/www"
head -c 200000 /dev/urandom > "$work/www/payload"
http_port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.2",0));print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.2 --directory "$work/www" "$http_port" >/dev/null 2>&1 &
pids="$pids $!"
end=$(($(date +%s) + 30))
until curl -s -o /dev/null "http://127.0.0.2:$http_port/" || [ "$(date +%s)" -ge "$end" ]; do sleep 0.05; done
url="http://127.0.0.2:$http_port/payload"

# A private ETC with no socks.cfg and no socks service: the relay port can
# only come from the wrapper's -s or from SOCKS_SERVER.
mkdir "$work/etc"
printf '127.0.0.1 localhost\n' > "$work/etc/hosts"
: > "$work/etc/services"
export ETC="$work/etc" HOSTNAME=localhost USER=tester
unset SOCKS_SERVER SOCKS_NS SOCKS_DOMAIN SOCKS_CONF SOCKS_VERBOSE 2>/dev/null || true

requests() { grep -c "127.0.0.2.$1" "$work/danted.log" || true; }
relayed_since() {  # PORT COUNT-BEFORE: the relay logged a newer request
    local end=$(($(date +%s) + 30))
    until [ "$(requests "$1")" -gt "$2" ]; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}

# -s host:port, -v: relayed, and the decision line says through which relay.
before=$(requests "$http_port")
"$run" -s "127.0.0.1:$relay_port" -v curl -s --max-time 10 -o "$work/got" "$url" 2>"$work/err" ||
    fail "curl under -s: exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "curl under -s: wrong content"
grep -qxF "sockgate: connect 127.0.0.2:$http_port relayed via 127.0.0.1:$relay_port by default (SOCKS_SERVER): no rules file" "$work/err" ||
    fail "no relayed line from -v"
relayed_since "$http_port" "$before" || fail "relay log shows no request for -s"

# SOCKS_SERVER=host:port from the environment, without -s; no -v: quiet.
before=$(requests "$http_port")
rm -f "$work/got"
SOCKS_SERVER="127.0.0.1:$relay_port" "$run" curl -s --max-time 10 -o "$work/got" "$url" 2>"$work/err" ||
    fail "curl with SOCKS_SERVER=host:port: exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "SOCKS_SERVER=host:port: wrong content"
[ ! -s "$work/err" ] || fail "lines on the error stream without -v"
relayed_since "$http_port" "$before" || fail "relay log shows no request for SOCKS_SERVER"

# -f: a rules file of the user's own, given by a relative name. Line 1 is
# faulty (its message names the file), line 2 denies, line 3 is direct.
rules="$work/my rules.cfg"
printf 'bogus 1 2\ndeny 127.0.0.2 255.255.255.255 eq %s\ndirect 127.0.0.2 255.255.255.255\n' "$http_port" > "$rules"
rc=0
(cd "$work" && "$run" -f "my rules.cfg" -s "127.0.0.1:$relay_port" curl -s --max-time 10 -o /dev/null "$url") \
    2>"$work/err" || rc=$?
[ "$rc" -eq 7 ] || fail "deny rule: curl exit $rc, expected 7"
grep -qF "$rules: Invalid sockd/direct/deny field at line 1" "$work/err" || fail "rule error does not name the file"
grep -qF "sockgate: connect 127.0.0.2:$http_port refused by rule 2 of $rules" "$work/err" ||
    fail "deny without its line (also without -v)"
printf '# first the local net\ndirect 127.0.0.2 255.255.255.255\nsockd @=127.0.0.1:%s 0.0.0.0 0.0.0.0\n' "$relay_port" > "$work/direct.cfg"
before=$(requests "$http_port")
"$run" -f "$work/direct.cfg" -v curl -s --max-time 10 -o /dev/null "$url" 2>"$work/err" ||
    fail "direct rule: curl exit $?"
grep -qF "sockgate: connect 127.0.0.2:$http_port direct by rule 2 of $work/direct.cfg" "$work/err" ||
    fail "no direct line from -v"
sleep 0.3
[ "$(requests "$http_port")" -eq "$before" ] || fail "direct rule went through the relay"

# A rules file without rules, as installed: -s still relays what no rule
# matches, and -v says the default decided; without -s such a file means
# direct.
printf '# no rules\n' > "$work/etc/socks.cfg"
before=$(requests "$http_port")
rm -f "$work/got"
"$run" -s "127.0.0.1:$relay_port" -v curl -s --max-time 10 -o "$work/got" "$url" 2>"$work/err" ||
    fail "curl under -s with an empty socks.cfg: exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "empty socks.cfg under -s: wrong content"
grep -qxF "sockgate: connect 127.0.0.2:$http_port relayed via 127.0.0.1:$relay_port by default (SOCKS_DEFAULT=relay): no rule of $work/etc/socks.cfg matches" "$work/err" ||
    fail "no default-relay line from -v"
relayed_since "$http_port" "$before" || fail "empty socks.cfg under -s: not relayed"
before=$(requests "$http_port")
SOCKS_SERVER="127.0.0.1:$relay_port" "$run" -v curl -s --max-time 10 -o /dev/null "$url" 2>"$work/err" ||
    fail "curl with SOCKS_SERVER and an empty socks.cfg: exit $?"
grep -qxF "sockgate: connect 127.0.0.2:$http_port direct by default: no rule of $work/etc/socks.cfg matches" "$work/err" ||
    fail "no default-direct line from -v"
sleep 0.3
[ "$(requests "$http_port")" -eq "$before" ] || fail "empty socks.cfg without -s went through the relay"
rm -f "$work/etc/socks.cfg"

# Other stock clients, all relayed.
relay="127.0.0.1:$relay_port"
if command -v wget >/dev/null; then
    before=$(requests "$http_port"); rm -f "$work/got"
    "$run" -s "$relay" wget -q -T 10 -t 1 -O "$work/got" "$url" 2>"$work/err" || fail "wget: exit $?"
    cmp -s "$work/got" "$work/www/payload" || fail "wget: wrong content"
    relayed_since "$http_port" "$before" || fail "wget was not relayed"
fi
before=$(requests "$http_port"); rm -f "$work/got"
"$run" -s "$relay" python3 -c '
import http.client, sys
c = http.client.HTTPConnection("127.0.0.2", int(sys.argv[1]), timeout=10)
c.request("GET", "/payload")
open(sys.argv[2], "wb").write(c.getresponse().read())' "$http_port" "$work/got" 2>"$work/err" ||
    fail "python http.client: exit $?"
cmp -s "$work/got" "$work/www/payload" || fail "python http.client: wrong content"
relayed_since "$http_port" "$before" || fail "python http.client was not relayed"
# A relayed socket's peer is the destination, not the relay: a passive FTP
# client takes its data address from the control connection's peer.
peer=$("$run" -s "$relay" python3 -c '
import socket, sys
s = socket.create_connection(("127.0.0.2", int(sys.argv[1])), timeout=10)
print("%s:%d" % s.getpeername())' "$http_port" 2>"$work/err") || fail "python getpeername: exit $?"
[ "$peer" = "127.0.0.2:$http_port" ] || fail "getpeername of a relayed socket gave $peer, not 127.0.0.2:$http_port"
# SOCKS v4 carries no IPv6 address: under -s an IPv6 destination is refused
# with the reason instead of going direct past the relay; the IPv6 loopback
# is still reached directly.
got=$("$run" -s "$relay" python3 -c '
import socket
s = socket.socket(socket.AF_INET6)
try:
    s.connect(("2001:db8::1", 80))
    print("connected")
except ConnectionRefusedError:
    print("refused")
except OSError as e:
    print("direct:", e)
l = socket.socket(socket.AF_INET6)
l.bind(("::1", 0)); l.listen(1)
c = socket.create_connection(("::1", l.getsockname()[1]), timeout=10)
print("loopback", c.getpeername()[0])' 2>"$work/err") || fail "python IPv6: exit $?"
[ "$got" = "refused
loopback ::1" ] || fail "IPv6 under -s: got '$got'"
grep -qxF "sockgate: connect [2001:db8::1]:80 refused: a SOCKS v4 relay carries IPv4 only (relayed by default (SOCKS_SERVER): no rules file)" "$work/err" ||
    fail "no reason for the refused IPv6 connect: $(cat "$work/err")"
if command -v ssh >/dev/null; then
    # An SSH banner is all ssh needs to show it reached the server: it
    # fails after the banner, but the connection went through the relay.
    ssh_port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.2",0));print(s.getsockname()[1])')
    python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.2", int(sys.argv[1]))); s.listen(4)
while True:
    c, _ = s.accept(); c.sendall(b"SSH-2.0-banner-only\r\n"); c.close()' "$ssh_port" &
    pids="$pids $!"
    python3 -c '
import socket, sys, time
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.2", int(sys.argv[1])), 0.2).close(); sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)' "$ssh_port" || fail "banner server did not start"
    before=$(requests "$ssh_port")
    "$run" -s "$relay" -v ssh -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
        -o ConnectTimeout=5 -p "$ssh_port" test@127.0.0.2 true 2>"$work/err" || true
    grep -q "^sockgate: connect 127.0.0.2:$ssh_port relayed via $relay by default" "$work/err" || fail "ssh was not relayed"
    relayed_since "$ssh_port" "$before" || fail "relay log shows no ssh connection"
fi

# Usage errors and --help.
rc=0; "$run" >/dev/null 2>&1 || rc=$?; [ "$rc" -eq 2 ] || fail "no command: status $rc"
rc=0; "$run" -x true >/dev/null 2>&1 || rc=$?; [ "$rc" -eq 2 ] || fail "unknown option: status $rc"
"$run" --help | grep -q '^Usage: sockgate-run' || fail "--help"
"$run" --version | grep -qx 'sockgate-run (ntkit) [0-9][0-9.]*' || fail "--version"
echo "PASS"
