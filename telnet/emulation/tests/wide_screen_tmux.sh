#!/bin/bash
# A 132-column host screen on an 80-column terminal, as a person sees it:
# telnet -t vt220 in an 80 x 25 tmux pane against a scripted loopback host
# that sets 132-column mode (CSI ? 3 h) and writes a 132-character line.
# The pane shows the line's first 80 characters on its row, clipped there;
# nothing past column 80 lands in the rows below.
# usage: wide_screen_tmux.sh TELNET
set -u
telnet=$1
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/tmux_helpers.sh"

work=$(mktemp -d /tmp/wide-screen-XXXXXX)
host_pid=""
cleanup() { tmux_stop wide; [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux_capture wide 2>/dev/null | sed 's/^/  pane: /'; exit 1; }

# Columns 1-80 carry a digit ruler, 81-132 the letters "x" and "y", so any
# of them that wraps is easy to find.
first80=$(python3 -c 'print("".join(str(i % 10) for i in range(80)))')

python3 - "$work/port" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(30)
c, _ = s.accept()
line = "".join(str(i % 10) for i in range(80)) + "x" * 51 + "y"
c.sendall(b"\x1b[?3h\x1b[5;1H" + line.encode() + b"\x1b[12;1Hwide done")
c.settimeout(30)
while True:
    try:
        if not c.recv(4096):
            break
    except socket.timeout:
        break
PY
host_pid=$!
tmux_poll 30 test -s "$work/port"
port=$(cat "$work/port") || fail "host did not start"

tmux_start wide 80 25 env TERM=xterm-256color "$telnet" -t vt220 -p "$port" 127.0.0.1
tmux_wait_for wide "wide done" || fail "host text not drawn"
pane=$(tmux_capture wide)
row5=$(echo "$pane" | sed -n 5p)
row6=$(echo "$pane" | sed -n 6p)
[ "$row5" = "$first80" ] || fail "row 5 is '$row5', not the first 80 characters"
[ -z "$(echo "$row6" | tr -d ' ')" ] || fail "row 6 is '$row6': the line wrapped"
echo "$pane" | grep -q '[xy]' && fail "characters past column 80 are on the pane"
tmux_keys wide C-]
tmux_wait_for wide "telnet>" || fail "no prompt"
tmux_keys wide quit Enter
tmux_wait_gone wide || fail "telnet did not end"
echo PASS
