#!/bin/sh
# vttest through telnet as a person runs it: a real telnet server (busybox
# telnetd on 127.0.0.1) serves vttest, telnet runs under tmux with the vt220
# emulator, keys go in with send-keys and screens come back with
# capture-pane. Usage: telnet_tmux.sh TELNET SOURCE_DIR
set -eu
telnet=$1
src=$2
command -v vttest >/dev/null && command -v busybox >/dev/null && command -v tmux >/dev/null || {
  echo "vttest, busybox or tmux missing"; exit 77; }
tmp=$(mktemp -d /tmp/vt220_tmux.XXXXXX)
sock="vt220_$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -f "$tmp/pid" ] && kill "$(cat "$tmp/pid")" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
bash "$src/testing/peers/telnetd_start.sh" busybox "$tmp" /usr/bin/vttest
port=$(cat "$tmp/port")
tmux -L "$sock" new-session -d -s t -x 80 -y 24 "TERM=xterm $telnet -t vt220 -h 24 -p $port 127.0.0.1"
screen() { tmux -L "$sock" capture-pane -t t -p; }
wait_for() {  # TEXT: up to 15 s for the screen to show it
  i=0
  while [ $i -lt 150 ]; do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  echo "FAIL: screen never showed: $1"; screen; exit 1
}
keys() { tmux -L "$sock" send-keys -t t "$@"; }
status=0
expect_row() {  # ROW TEXT: screen row ROW (0-based) is exactly TEXT
  got=$(screen | sed -n "$(($1 + 1))p")
  if [ "$got" = "$2" ]; then echo "ok: row $1"; else echo "FAIL: row $1 is '$got'"; status=1; fi
}
stars=$(printf '%80s' '' | tr ' ' '*')
plus=$(printf '%78s' '' | tr ' ' '+')

wait_for "Enter choice number (0 - 12)"
keys 1 Enter
wait_for "Push <RETURN>"
expect_row 0 "$stars"
expect_row 1 "*$plus*"
expect_row 22 "*$plus*"
expect_row 23 "$stars"
for _ in 1 2 3 4 5 6; do keys Enter; sleep 0.7; done
wait_for "Enter choice number (0 - 12)"
keys 6 Enter
wait_for "Enter choice number (0 - 7)"
keys 4 Enter
wait_for "VT200 family"
echo "ok: DA answered through telnet"
wait_for "Push <RETURN>"
keys Enter
wait_for "Enter choice number (0 - 7)"
keys 3 Enter
wait_for "TERMINAL OK"
echo "ok: DSR answered through telnet"
wait_for "Ignores origin mode"
wait_for "Push <RETURN>"
keys Enter
wait_for "Enter choice number (0 - 7)"
keys 0 Enter
wait_for "Enter choice number (0 - 12)"
keys 8 Enter
wait_for "Screen accordion test"
keys Enter
wait_for "Top line: A's, bottom line: X's"
expect_row 0 "$(printf '%80s' '' | tr ' ' 'A')"
expect_row 23 "$(printf '%80s' '' | tr ' ' 'X')"
exit $status
