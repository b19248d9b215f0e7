#!/bin/bash
# Column changes as a person sees them: telnet -t vt220 in an 80 x 25 tmux
# pane against a scripted loopback host that asks for NAWS.
# - The pane grows to 132 columns: a TAB from column 81 stops at 89 (a
#   stop of the gained columns), one from 17 at the host's own stop at 21.
# - The host resets 132-column mode (CSI ? 3 l) on that 132-column pane:
#   a 132-character line wraps after 80 columns, nothing shows past them,
#   and a taller pane tells the host 80 columns, not the pane's 132.
# usage: column_change_tmux.sh TELNET
set -u
telnet=$1
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/tmux_helpers.sh"

name=columns
work=$(mktemp -d /tmp/column-change-XXXXXX)
host_pid=""
cleanup() { tmux_stop "$name"; [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  tmux_capture "$name" 2>/dev/null | sed 's/^/  pane: /'
  sed 's/^/  naws: /' "$work/naws" 2>/dev/null
  exit 1
}

ruler=$(python3 -c 'print("".join(str(i % 10) for i in range(80)))')

python3 - "$work" <<'PY' &
import socket, sys
work = sys.argv[1]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(1)
open(work + "/port", "w").write(str(s.getsockname()[1]))
s.settimeout(30)
c, _ = s.accept()
c.settimeout(30)
IAC, SB, SE, DO, WILL = 255, 250, 240, 253, 251
# Character at a time, no local echo, and the window size.
c.sendall(bytes([IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 31]))
# HTS at column 21 (from 1), then the 80-column screen is ready.
c.sendall(b"\x1b[1;21H\x1bH\x1b[2;17H\tS\x1b[4;1Hready")
buf = b""
phase = 0
while True:
    try:
        data = c.recv(4096)
    except socket.timeout:
        break
    if not data:
        break
    buf += data
    while buf:
        if buf[0] == IAC:
            if len(buf) < 2:
                break
            if buf[1] == SB:
                end = buf.find(bytes([IAC, SE]))
                if end < 0:
                    break
                sb, buf = buf[2:end], buf[end + 2:]
                if len(sb) == 5 and sb[0] == 31:
                    cols, rows = sb[1] << 8 | sb[2], sb[3] << 8 | sb[4]
                    with open(work + "/naws", "a") as f:
                        f.write("%d %d\n" % (cols, rows))
                    if phase == 0 and cols == 132:
                        phase = 1
                        c.sendall(b"\x1b[3;17H\tR\x1b[3;81H\tT\x1b[5;1Htab done")
                continue
            if len(buf) < 3:
                break
            buf = buf[3:]
            continue
        byte, buf = buf[0], buf[1:]
        if phase == 1 and byte == ord("n"):
            phase = 2
            line = "".join(str(i % 10) for i in range(80)) + "x" * 51 + "y"
            c.sendall(b"\x1b[?3l" + line.encode() + b"\x1b[12;1Hnarrow done")
PY
host_pid=$!
tmux_poll 30 test -s "$work/port"
port=$(cat "$work/port") || fail "host did not start"

naws_last() { tail -n 1 "$work/naws" 2>/dev/null; }
naws_is() { [ "$(naws_last)" = "$1" ]; }
wait_naws() { tmux_poll 30 naws_is "$1"; }

tmux_start "$name" 80 25 env TERM=xterm-256color "$telnet" -t vt220 -p "$port" 127.0.0.1
tmux_wait_for "$name" "ready" || fail "host text not drawn"
wait_naws "80 25" || fail "no window size at the start"
row2=$(tmux_capture "$name" | sed -n 2p)
[ "${row2:20:1}" = S ] || fail "the host's tab stop at 21 missed on 80 columns: '$row2'"

tmux_cmd "$name" resize-window -t "$name" -x 132 -y 25
tmux_wait_for "$name" "tab done" || fail "no redraw after the resize (naws: $(naws_last))"
row3=$(tmux_capture "$name" | sed -n 3p)
[ "${row3:20:1}" = R ] || fail "the host's tab stop at 21 was lost: '$row3'"
[ "${row3:88:1}" = T ] || fail "TAB from column 81 did not stop at 89: '$row3'"

tmux_keys "$name" n
tmux_wait_for "$name" "narrow done" || fail "host text after CSI ? 3 l not drawn"
pane=$(tmux_capture "$name")
[ "$(echo "$pane" | sed -n 1p)" = "$ruler" ] || fail "row 1 is not the line's first 80 characters"
[ "$(echo "$pane" | sed -n 2p)" = "$(printf 'x%.0s' $(seq 51))y" ] || fail "row 2 is not the rest of the line"
[ -z "$(echo "$pane" | cut -c81- | tr -d ' \n')" ] || fail "characters past column 80 on an 80-column screen"

tmux_cmd "$name" resize-window -t "$name" -x 132 -y 43
wait_naws "80 43" || fail "a taller pane told the host '$(naws_last)', not 80 43"

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
echo PASS
