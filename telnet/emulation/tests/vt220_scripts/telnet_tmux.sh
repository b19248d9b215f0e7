#!/bin/sh
# vttest through telnet as a person runs it: a real telnet server (busybox
# telnetd on 127.0.0.1) serves vttest, telnet runs under tmux with the vt220
# or vt100 emulator, keys go in with send-keys and screens come back with
# capture-pane. Menus 1, 2, 3, 6, 7 (VT52) and 8, each checked against what
# vttest says the screen must show.
# Usage: telnet_tmux.sh TELNET SOURCE_DIR [vt220|vt100]
set -eu
telnet=$1
src=$2
row=${3:-vt220}
. "$src/testing/skip.sh"
command -v vttest >/dev/null && command -v busybox >/dev/null && command -v tmux >/dev/null ||
  ntk_skip "vttest, busybox or tmux missing"
tmp=$(mktemp -d /tmp/vttest_tmux.XXXXXX)
sock="vttest_$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -f "$tmp/pid" ] && kill "$(cat "$tmp/pid")" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
bash "$src/testing/peers/telnetd_start.sh" busybox "$tmp" /usr/bin/vttest
port=$(cat "$tmp/port")
tmux -L "$sock" new-session -d -s t -x 80 -y 24 "TERM=xterm $telnet -t $row -h 24 -p $port 127.0.0.1"
screen() { tmux -L "$sock" capture-pane -t t -p; }
wait_for() {  # TEXT: up to 30 s of wall time for the screen to show it
  end=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$end" ]; do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: screen never showed: $1"; screen; exit 1
}
keys() { tmux -L "$sock" send-keys -t t "$@"; }
status=0
# A screen is drawn over time: each check polls (30 s of wall time) for
# what it expects, since the text waited for may come before the rest.
row_is() { [ "$(screen | sed -n "$(($1 + 1))p" | sed 's/ *$//')" = "$2" ]; }
shows() { screen | grep -qF -- "$1"; }
settle() {
  end=$(($(date +%s) + 30))
  until "$@"; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}
expect_row() {  # ROW TEXT: screen row ROW (0-based) is exactly TEXT (trailing blanks aside)
  if settle row_is "$1" "$2"; then echo "ok: row $1"; else
    echo "FAIL: row $1 is '$(screen | sed -n "$(($1 + 1))p" | sed 's/ *$//')', not '$2'"; status=1; fi
}
expect_text() {  # TEXT: the screen shows TEXT
  if settle shows "$1"; then echo "ok: $1"; else echo "FAIL: screen does not show: $1"; screen; status=1; fi
}
repeat() { printf "%$2s" '' | tr ' ' "$1"; }
# Enter until the screen shows TEXT (at most 20 screens). After each Enter
# the next screen is awaited (another screen, drawn up to TEXT or to its own
# prompt), so that a slow host never has a screen skipped.
next_screen_drawn() {  # BEFORE TEXT
  now=$(screen)
  [ "$now" != "$1" ] && printf '%s\n' "$now" | grep -qF -e "$2" -e "Push <RETURN>" -e "$main_menu"
}
enter_until() {
  n=0
  while ! screen | grep -qF -- "$1"; do
    [ $n -ge 20 ] && { echo "FAIL: never reached: $1"; screen; exit 1; }
    before=$(screen)
    keys Enter
    end=$(($(date +%s) + 30))
    until next_screen_drawn "$before" "$1" || [ "$(date +%s)" -ge "$end" ]; do sleep 0.05; done
    n=$((n + 1))
  done
}
main_menu="Enter choice number (0 - 12)"
stars=$(repeat '*' 80)

wait_for "$main_menu"
keys 1 Enter
wait_for "Push <RETURN>"
# A frame of *'s and +'s, cleared inside, around a box of E's left by DECALN.
expect_row 0 "$stars"
expect_row 1 "*$(repeat + 78)*"
expect_row 2 "*+$(repeat ' ' 76)+*"
expect_row 8 "*+        $(repeat E 60)        +*"
expect_row 9 "*+        E$(repeat ' ' 58)E        +*"
expect_row 22 "*$(repeat + 78)*"
expect_row 23 "$stars"
enter_until "$main_menu"

keys 2 Enter
wait_for "This should be three identical lines"
expect_row 0 "$stars"
expect_row 1 "$stars"
expect_row 2 "$stars"
enter_until "Test of the SAVE/RESTORE CURSOR feature"
# DECSC/DECRC keep the line-drawing set: the second half of each group is
# drawn after DECRC.
expect_text "line:      ──────────  ──────────"
enter_until "$main_menu"

keys 3 Enter
if [ "$row" = vt220 ]; then
  wait_for "Enter choice number (0 - "
  keys 8 Enter
fi
wait_for "Selected as G0 (with SI)"
expect_text "┘┐┌└┼"
keys Enter
if [ "$row" = vt220 ]; then
  wait_for "Enter choice number (0 - "
  keys 0 Enter
fi
wait_for "$main_menu"

keys 6 Enter
wait_for "Enter choice number (0 - 7)"
keys 4 Enter
if [ "$row" = vt220 ]; then wait_for "VT200 family"; else wait_for "means VT100 with AVO"; fi
echo "ok: DA answered through telnet"
wait_for "Push <RETURN>"
keys Enter
wait_for "Enter choice number (0 - 7)"
keys 3 Enter
wait_for "TERMINAL OK"
echo "ok: DSR answered through telnet"
wait_for "Push <RETURN>"
keys Enter
wait_for "Enter choice number (0 - 7)"
keys 0 Enter
wait_for "$main_menu"

keys 7 Enter
wait_for "left and right. Only this, and nothing more."
expect_row 0 "         $(repeat '*' 61)"
expect_row 1 "         *!$(repeat ' ' 57)!*"
expect_row 23 "         $(repeat '*' 61)"
keys Enter
wait_for "This is the special graphics character set:"
expect_text "┘┐┌└┼"
keys Enter
# The verdict follows the response on the same line, maybe a moment later.
wait_for "Response was"
wait_for "-- OK (means VT100 emulating VT52)"
if [ "$row" = vt220 ]; then
  # Back in ANSI mode a VT220 is at level 1: S8C1T is not recognised.
  wait_for "Response to CUP(1,1)/DSR(6)"
  wait_for "Push <RETURN>"
  expect_text "<27> [ 1 ; 1 R"
  if screen | grep -qF -- "fail"; then echo "FAIL: level after VT52 mode"; screen; status=1; fi
fi
keys Enter
wait_for "$main_menu"

keys 8 Enter
wait_for "Screen accordion test"
keys Enter
wait_for "Top line: A's, bottom line: X's"
expect_row 0 "$(repeat A 80)"
expect_row 23 "$(repeat X 80)"
# The VT100 has no insert mode: these two screens are the VT220's.
if [ "$row" = vt220 ]; then
  # Insert mode at the last column keeps the cell there.
  enter_until "Test of 'Insert Mode'"
  expect_row 0 "A$(repeat '*' 78)B"
  enter_until "Test of 'Delete Character'"
  expect_row 0 "AB"
fi
enter_until "$main_menu"
exit $status
