#!/bin/bash
# The screen follows the window, as a person sees it: telnet -t ROW in a
# tmux window of 200x60 against busybox telnetd on loopback serving a
# shell, then the window resized to each size of the table (grown and
# shrunk, down to 20x5 and up to 500x200). At each size the host's tty has
# the window's size (stty, tput), a drawing at the last row and the last
# column lands in the window's last row and column and comes back after
# command mode, and the text from before the resize is kept. Row vt52 is the vt100 row in its VT52 mode.
# usage: window_follow_tmux.sh TELNET vt220|vt100|vt52|ansi|pxt|nvt
set -u
telnet=$1
row=$2
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
command -v tmux >/dev/null || { echo "FAIL: no tmux"; exit 1; }
command -v busybox >/dev/null || { echo "FAIL: no busybox (busybox-static)"; exit 1; }
. "$root/testing/tmux_helpers.sh"

emulator=$row
[ "$row" = vt52 ] && emulator=vt100
name="wf$row"
work=$(mktemp -d /tmp/window-follow-XXXXXX)
chmod 755 "$work"
cleanup() {
  tmux_stop "$name"
  [ -f "$work/server/pid" ] && kill "$(cat "$work/server/pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($row): $*"; tmux_capture "$name" 2>/dev/null | grep -v "^~ *$" | sed "s/^/  pane: /" | tail -30; exit 1; }
line_of() { tmux_capture "$name" | sed -n "$1p"; }

"$root/testing/peers/telnetd_start.sh" busybox "$work/server" /bin/sh || fail "no telnet server"
port=$(cat "$work/server/port")

mkdir -p "$work/etc"
tmux_start "$name" 200 60 env LANG=C.UTF-8 LC_ALL= TERM=xterm-256color ETC="$work/etc" \
  "$telnet" -t "$emulator" -p "$port" 127.0.0.1
shell_up=no
for _ in $(seq 10); do
  tmux_keys "$name" "echo ready-\$((1+2))" Enter
  tmux_wait_line "$name" '(^|# )ready-3$' 3 2>/dev/null && { shell_up=yes; break; }
done
[ "$shell_up" = yes ] || fail "no shell"

# s: the tty's size as stty and tput see it. d R C: Z in the last column of
# row R-1, L at the start of row R (a Z in the very last cell would scroll
# a screen that wraps at once). In VT52 mode the cursor address is one
# 7-bit byte each, so rows and columns past 96 cannot be named: there the
# drawing goes to row and column 96 at most.
tmux_keys "$name" "s() { echo \"sz-\$(stty size | tr ' ' x)-\$(tput cols)-\$(tput lines)\"; }" Enter
if [ "$row" = vt52 ]; then
  tmux_keys "$name" "d() { r=\$1; c=\$2; [ \$r -gt 96 ] && r=96; [ \$c -gt 96 ] && c=96; printf '\\033[?2l'; LC_ALL=C awk -v r=\$r -v c=\$c 'BEGIN { printf \"\\033Y%c%cZ\\033Y%c%cL\\033<\", 30 + r, 31 + c, 31 + r, 32 }'; }" Enter
else
  tmux_keys "$name" "d() { printf '\\033[%d;%dHZ\\033[%d;1HL' \$((\$1 - 1)) \$2 \$1; }" Enter
fi
tmux_keys "$name" "clear; echo defined-\$((6*7))" Enter
tmux_wait_for "$name" "defined-42" || fail "the helpers were not defined"

window_is() { [ "$(tmux_cmd "$name" display-message -t "$name" -p '#{window_width}x#{window_height}')" = "$1" ]; }

# Cell (R, C) of the pane, counted from 1 (tmux's capture keeps the columns).
cell() { line_of "$1" | cut -c"$2"; }

check_size() {
  local cols=$1 rows=$2 zc=$1 zr=$2
  [ "$row" = vt52 ] && [ "$zc" -gt 96 ] && zc=96
  [ "$row" = vt52 ] && [ "$zr" -gt 96 ] && zr=96
  # No clear first: once the host has answered, telnet has taken the new
  # size and repainted, and the text from before must still be there.
  tmux_keys "$name" "s" Enter
  tmux_wait_for "$name" "sz-${rows}x${cols}-${cols}-${rows}" 10 || fail "${cols}x${rows}: the host's tty is not ${rows}x${cols}"
  [ -z "${3:-}" ] || tmux_has_text "$name" "$3" || fail "${cols}x${rows}: the screen was not kept across the resize"
  tmux_keys "$name" "clear; d $rows $cols" Enter
  drawn() { [ "$(cell $((zr - 1)) "$zc")" = Z ] && [ "$(cell "$zr" 1)" = L ]; }
  tmux_poll 10 drawn || fail "${cols}x${rows}: Z not at row $((zr - 1)) column $zc or L not at row $zr"
  # Command mode and back (an empty line) restores the whole screen.
  tmux_keys "$name" C-]
  tmux_wait_for "$name" "telnet>" 10 || fail "${cols}x${rows}: no prompt"
  tmux_keys "$name" Enter
  restored() { drawn && ! tmux_has_text "$name" "telnet>"; }
  tmux_poll 10 restored || fail "${cols}x${rows}: the screen was not restored after command mode"
  # The text from before a resize stays: a mark on row 1.
  tmux_keys "$name" "clear; echo mark-${cols}" Enter
  tmux_wait_for "$name" "mark-${cols}" 10 || fail "${cols}x${rows}: no mark"
}

check_size 200 60
prev=200
for size in 100x30 20x5 500x200 80x24 132x43 200x60; do
  cols=${size%x*}
  rows=${size#*x}
  tmux_cmd "$name" resize-window -t "$name" -x "$cols" -y "$rows"
  tmux_poll 30 window_is "$size" || fail "the window did not become $size"
  check_size "$cols" "$rows" "mark-$prev"
  prev=$cols
done

# A full-screen program fills the window: vim's ruler on the last row, its
# empty-line marks down to the row above (rows the host has terminfo for).
case "$row" in
vt220 | vt100 | ansi)
  tmux_keys "$name" "clear; vim -u NONE -N -i NONE -c 'set ruler laststatus=0'" Enter
  vim_up() { line_of 60 | grep -q '0,0-1 *All *$' && [ "$(cell 59 1)" = '~' ]; }
  tmux_poll 30 vim_up || fail "vim does not fill the 200x60 window"
  [ "$(line_of 60 | cut -c181-200 | grep -c 'All')" = 1 ] || fail "vim's ruler is not at the right of the last row"
  tmux_keys "$name" ":q!" Enter  # vim is in normal mode (an Escape would wait for a key code)
  # vim flushes what is typed ahead when it gives the tty back: wait for
  # the shell's prompt on the last row first.
  prompt_back() { line_of 60 | grep -q '^# *$'; }
  tmux_poll 20 prompt_back || fail "vim did not end"
  tmux_keys "$name" "clear; echo vim-done" Enter
  tmux_wait_for "$name" "vim-done" 10 || fail "the shell did not come back after vim"
  ;;
esac

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
echo "PASS ($row)"
