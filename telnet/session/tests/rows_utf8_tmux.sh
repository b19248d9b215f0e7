#!/bin/bash
# The nvt and pxt rows against a Linux host, as a person sees them: telnet
# -t ROW in a tmux pane on a UTF-8 locale, busybox telnetd on loopback
# serving a shell. UTF-8 from the host shows as its characters (a Latin-1
# letter, box drawing, and characters holding 0x9B and 0x84, which the nvt
# row takes as CSI and IND in 8-bit text); characters typed outside the
# code page reach the host as UTF-8; a resized window keeps the screen and
# the host is told the new size.
# usage: rows_utf8_tmux.sh TELNET nvt|pxt
set -u
telnet=$1
row=$2
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
. "$root/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
command -v busybox >/dev/null || ntk_skip "no busybox (busybox-static)"
. "$root/testing/tmux_helpers.sh"

name="u8$row"
work=$(mktemp -d /tmp/rows-utf8-XXXXXX)
chmod 755 "$work"
cleanup() {
  tmux_stop "$name"
  [ -f "$work/server/pid" ] && kill "$(cat "$work/server/pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($row): $*"; tmux_capture "$name" 2>/dev/null | sed 's/^/  pane: /'; exit 1; }
row_of() { tmux_capture "$name" | sed -n "$1p"; }

# A shell for the test, no login: the host side is the server's pty.
"$root/testing/peers/telnetd_start.sh" busybox "$work/server" /bin/sh || fail "no telnet server"
port=$(cat "$work/server/port")

mkdir -p "$work/etc"
tmux_start "$name" 80 25 env LANG=C.UTF-8 LC_ALL= TERM=xterm-256color ETC="$work/etc" \
  "$telnet" -t "$row" -utf8 on -p "$port" 127.0.0.1
# Keys typed before telnet owns the terminal may be flushed: ask until the
# shell answers. A line typed ahead of the shell's prompt is answered after
# it ("# ready-3"). The answer waited for is the answer checked.
shell_up=no
for _ in $(seq 10); do
  tmux_keys "$name" "echo ready-\$((1+2))" Enter
  tmux_wait_line "$name" '(^|# )ready-3$' 3 2>/dev/null && { shell_up=yes; break; }
done
[ "$shell_up" = yes ] || fail "no shell"

# Host text: é, ┌─┐, ╛ (its last byte 0x9B) and ▄ (0x84). (The nvt row
# knows no erase: "clear" only homes the cursor there.)
tmux_keys "$name" "clear; printf 'u8: caf\\303\\251 \\342\\224\\214\\342\\224\\200\\342\\224\\220 \\342\\225\\233ok \\342\\226\\204x\\n'; echo after-\$((2*4))" Enter
tmux_wait_for "$name" "after-8" || fail "host text not drawn"
tmux_capture "$name" | grep -q '^u8: café ┌─┐ ╛ok ▄x' || fail "UTF-8 from the host not shown as its characters"

# Typed text outside the code page (and inside it) reaches the host as typed.
# The shell's line editor holds the terminal raw until it has read the
# command line, and ^D ends cat only once the typed line has reached it:
# wait for each on the host, which is this machine (the file is made after
# the shell gave the terminal back).
tmux_keys "$name" "cat > $work/typed" Enter
tmux_poll 30 test -e "$work/typed" || fail "cat did not start"
tmux_keys "$name" -l '€中é'
tmux_keys "$name" Enter
tmux_poll 30 test -s "$work/typed" || fail "the typed line did not reach cat"
tmux_keys "$name" C-d
tmux_keys "$name" "od -An -tx1 $work/typed | tr -d '\\n'; echo \" od-\$((3*3))\"" Enter
tmux_wait_for "$name" " od-9" || fail "od did not run"
tmux_capture "$name" | grep -q 'e2 82 ac e4 b8 ad c3 a9' || fail "typed characters did not reach the host as UTF-8"

# A larger window: the screen is kept, the host gets the new size, and the
# emulator draws on all of it; then back.
tmux_keys "$name" "clear; echo mark-\$((5*5))" Enter
tmux_wait_for "$name" "mark-25" || fail "no mark"
tmux_cmd "$name" resize-window -t "$name" -x 132 -y 43
window_height_is() { [ "$(tmux_cmd "$name" display-message -t "$name" -p '#{window_height}')" = "$1" ]; }
tmux_poll 30 window_height_is 43 || fail "the window did not grow"
tmux_keys "$name" "stty size" Enter
tmux_wait_for "$name" "43 132" || fail "the host was not told 43x132"
tmux_capture "$name" | grep -q '^mark-25' || fail "the screen was not kept across the resize"
tmux_keys "$name" "clear; printf '\\033[43;120Hcorner'" Enter
corner_drawn() { [ "$(row_of 43 | cut -c120-125)" = corner ]; }
tmux_poll 30 corner_drawn || fail "row 43 column 120 not drawn"
tmux_cmd "$name" resize-window -t "$name" -x 80 -y 25
tmux_poll 30 window_height_is 25 || fail "the window did not shrink"
tmux_keys "$name" "clear; stty size" Enter
tmux_wait_for "$name" "25 80" || fail "the host was not told 25x80"

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
echo "PASS ($row)"
