#!/bin/bash
# The ansi row's line drawing in UTF-8 host mode, as a person sees it:
# telnet -t ansi -utf8 on in a tmux pane on a UTF-8 locale, busybox telnetd
# on loopback serving a shell, and a curses program (python3's, on
# ncursesw) drawing a border under TERM=ansi. ncursesw sends the ansi
# entry's line-drawing bytes (acsc: 0xDA for the corner) as UTF-8 (U+00DA,
# C3 9A) inside SGR 11; each must show as one box character in its cell.
# usage: ansi_pc_font_tmux.sh TELNET
set -u
telnet=$1
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
. "$root/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
command -v busybox >/dev/null || ntk_skip "no busybox"
python3 -c 'import curses' 2>/dev/null || ntk_skip "no python3 curses"
infocmp ansi >/dev/null 2>&1 || ntk_skip "no ansi terminfo entry"
. "$root/testing/tmux_helpers.sh"

name="pcfont$$"
work=$(mktemp -d /tmp/ansi-pcfont-XXXXXX)
chmod 755 "$work"
cleanup() {
  tmux_stop "$name"
  [ -f "$work/server/pid" ] && kill "$(cat "$work/server/pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux_capture "$name" 2>/dev/null | sed 's/^/  pane: /'; exit 1; }
row_of() { tmux_capture "$name" | sed -n "$1p"; }

"$root/testing/peers/telnetd_start.sh" busybox "$work/server" /bin/sh || fail "no telnet server"
port=$(cat "$work/server/port")
cat >"$work/border.py" <<'PY'
import curses, locale, sys, time
locale.setlocale(locale.LC_ALL, "")
s = curses.initscr()
s.border()
s.addstr(2, 2, "inside")
s.refresh()
time.sleep(float(sys.argv[1]))
curses.endwin()
PY

mkdir -p "$work/etc"
tmux_start "$name" 80 25 env LANG=C.UTF-8 LC_ALL= TERM=xterm-256color ETC="$work/etc" \
  "$telnet" -t ansi -utf8 on -p "$port" 127.0.0.1
for _ in $(seq 10); do
  tmux_keys "$name" "echo ready-\$((1+2))" Enter
  tmux_wait_for "$name" "ready-3" 2 2>/dev/null && break
done
tmux_capture "$name" | grep -q 'ready-3' || fail "no shell"

# The program keeps its screen for a minute; the whole border is waited
# for (it may come in more than one block).
tmux_keys "$name" "LANG=C.UTF-8 TERM=ansi python3 $work/border.py 60" Enter
tmux_wait_for "$name" "inside" || fail "the program drew nothing"
line=$(printf '─%.0s' $(seq 78))
border_drawn() {
  [ "$(row_of 1)" = "┌${line}┐" ] && [ "$(row_of 25)" = "└${line}┘" ] && row_of 3 | grep -q '^│ inside  *│$'
}
tmux_poll 30 border_drawn
[ "$(row_of 1)" = "┌${line}┐" ] || fail "top border is not one box character per cell"
[ "$(row_of 25)" = "└${line}┘" ] || fail "bottom border is not one box character per cell"
row_of 3 | grep -q '^│ inside  *│$' || fail "side borders are not box characters"

tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" || fail "no prompt"
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" || fail "telnet did not end"
echo PASS
