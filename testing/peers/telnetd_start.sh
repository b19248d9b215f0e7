#!/usr/bin/env bash
# Starts a real telnet server on 127.0.0.1 and a free port for one test.
#   telnetd_start.sh busybox|inetutils DIR [LOGIN-PROGRAM]
# busybox: busybox telnetd -F serving LOGIN-PROGRAM (default /bin/login).
# inetutils: inetutils-telnetd under a private inetutils-inetd
# configuration, running /bin/login or, when given, LOGIN-PROGRAM (its
# --exec-login; TERM then comes from the client's terminal type).
# Writes DIR/port and DIR/pid; stop it with: kill "$(cat DIR/pid)".
set -euo pipefail
kind=$1
dir=$2
program=${3:-/bin/login}
mkdir -p "$dir"
# A port that was free when asked may be taken before the server binds it
# (another test asks too): a server that ends before it answers is started
# again on another port.
running() {  # running PID: alive and not a zombie
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
for _attempt in 1 2 3 4 5; do
rm -f "$dir/inetd.log"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
case "$kind" in
busybox)
  busybox telnetd -F -b 127.0.0.1 -p "$port" -l "$program" >"$dir/telnetd.log" 2>&1 &
  echo $! >"$dir/pid"
  ;;
inetutils)
  exec_login=""
  [ $# -ge 3 ] && exec_login=" -h --exec-login=$program"
  echo "127.0.0.1:$port stream tcp nowait root /usr/sbin/telnetd telnetd$exec_login" >"$dir/inetd.conf"
  inetutils-inetd -d --pidfile="$dir/inetd.pid" "$dir/inetd.conf" >"$dir/inetd.log" 2>&1 &
  echo $! >"$dir/pid"
  ;;
*)
  echo "unknown server kind: $kind" >&2
  exit 2
  ;;
esac
echo "$port" >"$dir/port"
# Ready once the server itself listens on the port: something else may
# answer there, and inetd stays up when its bind fails.
pid=$(cat "$dir/pid")
for _ in $(seq 1 1200); do
  running "$pid" || break
  if grep -qs 'bind failed' "$dir/inetd.log"; then kill "$pid"; wait "$pid" 2>/dev/null || true; break; fi
  ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$pid," && exit 0
  sleep 0.05
done
running "$pid" && break
wait "$pid" 2>/dev/null || true
done
echo "telnet server ($kind) did not start" >&2
kill "$(cat "$dir/pid")" 2>/dev/null || true
exit 1
