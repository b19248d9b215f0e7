#!/bin/bash
# What the host hears of the window (RFC 1073 NAWS), as a person changes
# it: telnet -t ROW in a tmux window of 200x60 against a scripted host that
# asks DO NAWS and logs every report, then the window resized smaller than
# 80x24, to 500x200, below the smallest screen (20x5, shown clipped), to
# 255 columns (a byte 255 doubled on the wire) and back. Each size is
# reported once, exactly as the screen is.
# usage: naws_tmux.sh TELNET vt220|vt100|ansi|pxt|nvt
set -u
telnet=$1
row=$2
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
command -v tmux >/dev/null || { echo "FAIL: no tmux"; exit 1; }
. "$root/testing/tmux_helpers.sh"

name="nw$row"
work=$(mktemp -d /tmp/naws-tmux-XXXXXX)
server_pid=""
cleanup() {
  tmux_stop "$name"
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($row): $*"; sed 's/^/  log: /' "$work/log" 2>/dev/null; tmux_capture "$name" 2>/dev/null | sed 's/^/  pane: /' | head -8; exit 1; }

read -r port server_pid < <(python3 "$root/testing/peers/telnet_scripted.py" naws "$work/log")
[ -n "$server_pid" ] || fail "no scripted host"
touch "$work/log"
mkdir -p "$work/etc"
tmux_start "$name" 200 60 env LANG=C.UTF-8 LC_ALL= TERM=xterm-256color ETC="$work/etc" \
  "$telnet" -t "$row" -p "$port" 127.0.0.1
tmux_wait_for "$name" "naws host" || fail "the host's text was not drawn"

window_is() { [ "$(tmux_cmd "$name" display-message -t "$name" -p '#{window_width}x#{window_height}')" = "$1" ]; }
# The Nth report (from 1) is the one expected.
reported() { [ "$(grep '^naws ' "$work/log" | sed -n "$2p")" = "naws $1" ]; }

# window size -> what the log must say: columns rows and the wire bytes.
expect=(
  "200x60|200 60 00c8003c"
  "20x5|20 5 00140005"
  "100x30|100 30 0064001e"
  "500x200|500 200 01f400c8"
  "10x3|20 5 00140005"
  "255x70|255 70 00ffff0046"
  "80x24|80 24 00500018"
)
n=0
for e in "${expect[@]}"; do
  size=${e%%|*}
  want=${e#*|}
  if [ "$n" -gt 0 ]; then
    tmux_cmd "$name" resize-window -t "$name" -x "${size%x*}" -y "${size#*x}"
    tmux_poll 30 window_is "$size" || fail "the window did not become $size"
  fi
  tmux_poll 15 reported "$want" $((n + 1)) || fail "$size: the host was not told 'naws $want'"
  n=$((n + 1))
done
# One report per size, none malformed.
sleep 0.5
[ "$(grep -c '^naws ' "$work/log")" = "$n" ] || fail "not one report per window size"
grep -q 'naws bad' "$work/log" && fail "a malformed report"

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
echo "PASS ($row)"
