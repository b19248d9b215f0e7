#!/bin/bash
# mc or htop through telnet as a person runs it: busybox telnetd on
# 127.0.0.1 serves the program under script(1), which keeps every byte the
# program writes; telnet runs under tmux with the vt220 or ansi emulator.
# After each key the pane must show exactly what replaying those bytes
# through the emulator gives, the line drawing must be real lines (no
# "qqqq" of an unshifted line-drawing set) and the program's landmarks must
# sit at their cells.
# Usage: live_tmux.sh TELNET SOURCE_DIR TOOLS_DIR ROW mc|htop [utf8]
#   utf8: the host in a UTF-8 locale (Unicode line drawing), telnet in UTF-8
#   host mode; otherwise the C locale and the mode off.
set -eu
telnet=$1 src=$2 tools=$3 row=$4 program=$5 encoding=${6:-c}
locale=C mode=off replay_flag=""
if [ "$encoding" = utf8 ]; then locale=C.UTF-8 mode=on replay_flag=--utf8; fi
. "$src/testing/skip.sh"
for c in busybox tmux script python3 "$program"; do
  command -v "$c" >/dev/null || ntk_skip "$c missing"
done
. "$src/testing/tmux_helpers.sh"
tmp=$(mktemp -d /tmp/vt220_live.XXXXXX)
name="live$$"
cleanup() {
  tmux_stop "$name"
  [ -f "$tmp/pid" ] && kill "$(cat "$tmp/pid")" 2>/dev/null || true
  # script(1) and the program outlive the server.
  [ -f "$tmp/serve.pid" ] && kill "$(cat "$tmp/serve.pid")" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/home" "$tmp/files/docs"
cp "$src/telnet/emulation/tests/vt220_scripts/fixtures/words.txt" "$tmp/files/"
printf 'notes\n' >"$tmp/files/docs/README"
case "$program" in
mc) run="mc -u -d" ;;
htop) run='sleep 120 & exec htop -d 50 -s PID -p $!,$$' ;;
*) echo "unknown program $program"; exit 2 ;;
esac
# The host side: the announced TERM (busybox telnetd does not ask for it),
# the locale, a private HOME, and script(1) keeping the program's output in
# $tmp/typescript.
cat >"$tmp/serve.sh" <<EOF
#!/bin/sh
# The start script's readiness probe is a connection too: nothing for it.
[ -f "$tmp/go" ] || exit 0
export TERM=$row LC_ALL=$locale HOME="$tmp/home" SHELL=/bin/sh ESCDELAY=100
echo \$\$ >"$tmp/serve.pid"
cd "$tmp/files"
exec script -q -f -c '$run' "$tmp/typescript"
EOF
chmod +x "$tmp/serve.sh"
bash "$src/testing/peers/telnetd_start.sh" busybox "$tmp" "$tmp/serve.sh"
port=$(cat "$tmp/port")
touch "$tmp/go"
# telnet's exit status goes to a file: tmux 3.3 may report a pane dead
# before it has its command's status.
tmux_start "$name" 80 24 "TERM=xterm $telnet -t $row -h 24 -utf8 $mode -p $port 127.0.0.1; echo \$? >$tmp/rc"

status=0
pane() { tmux_capture "$name" | sed 's/ *$//'; }
# The program's bytes so far (script's header line dropped) replayed
# through the same emulator: the 24 text rows.
replay() {
  python3 - "$tmp/typescript" "$tmp/bytes" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
data = data[data.find(b"\n") + 1:]
open(sys.argv[2], "wb").write(data)
with open(sys.argv[2] + ".marks", "w") as f:
    f.write(f"{len(data)} 000 now\n")
EOF
  "$tools/vt220_replay" $replay_flag "$tmp/bytes" "$tmp/bytes.marks" "$row" | sed -n 's/^t|\(.*\)|$/\1/p' | sed 's/ *$//'
}
# LABEL: within 20 s the pane equals the replay of the bytes written so far.
same_as_replay() {
  local i=0
  while [ $i -lt 200 ]; do
    pane >"$tmp/pane.txt"
    replay >"$tmp/replay.txt" 2>/dev/null || true
    if [ -s "$tmp/replay.txt" ] && cmp -s "$tmp/pane.txt" "$tmp/replay.txt"; then
      echo "ok: $1: the pane is the replay of the program's bytes"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  echo "FAIL: $1: the pane differs from the replay of the program's bytes"
  diff "$tmp/pane.txt" "$tmp/replay.txt" || true
  status=1
}
# ROW COL TEXT: the pane shows TEXT at row ROW, column COL (0-based).
at() {
  local got
  got=$(pane | python3 -c '
import sys
r, c, n = map(int, sys.argv[1:3] + [len(sys.argv[3].encode().decode("utf-8"))])
rows = sys.stdin.buffer.read().decode("utf-8", "replace").split("\n") + [""] * 30
sys.stdout.buffer.write(rows[r][c:c + n].encode("utf-8"))' "$1" "$2" "$3")
  if [ "$got" = "$3" ]; then echo "ok: '$3' at $1,$2"; else echo "FAIL: '$got' at $1,$2, not '$3'"; status=1; fi
}
# REGEX: some row of the pane matches REGEX (extended).
has_row() {
  if pane | grep -qE -- "$1"; then echo "ok: a row matches $1"; else echo "FAIL: no row matches $1"; pane; status=1; fi
}
# No stray text: the letters of an unshifted line-drawing set, or an
# escape sequence shown as text.
clean() {
  if pane | grep -qE 'qqqq|\[[0-9;]*[mHJK]|\^\['; then
    echo "FAIL: $1: stray text on the pane"; pane; status=1
  else
    echo "ok: $1: no stray text"
  fi
}

pane_changed_from() { [ "$(tmux_capture "$name" -e)" != "$1" ]; }
# The ansi entry names no function keys: there mc takes Escape and a digit
# (Alt with the digit) for them.
fkey() { if [ "$row" = ansi ]; then tmux_keys "$name" "M-$(($1 % 10))"; else tmux_keys "$name" "F$1"; fi; }

if [ "$program" = mc ]; then
  tmux_wait_for "$name" "1Help"
  same_as_replay "panels"
  clean "panels"
  at 1 0 "┌"
  at 1 79 "┐"
  at 20 0 "└"
  at 20 79 "┘"
  at 2 0 "│.n     Name"
  at 23 0 " 1Help   2Menu   3View"
  # F9 takes the menu bar, Down opens the left menu.
  # Each key once the pane shows what the one before it did (the menu bar
  # taken is a change of attributes only).
  before=$(tmux_capture "$name" -e)
  fkey 9
  tmux_poll 30 pane_changed_from "$before" || { echo "FAIL: F9 changed nothing"; status=1; }
  tmux_keys "$name" Down
  tmux_wait_for "$name" "Listing format..."
  same_as_replay "menu"
  clean "menu"
  at 2 0 "│ File listing"
  before=$(tmux_capture "$name" -e)
  tmux_keys "$name" Escape Escape
  tmux_poll 30 pane_changed_from "$before" || { echo "FAIL: Escape Escape changed nothing"; status=1; }
  before=$(tmux_capture "$name" -e)
  tmux_keys "$name" Down Down Down Down
  tmux_poll 30 pane_changed_from "$before" || { echo "FAIL: Down changed nothing"; status=1; }
  fkey 3
  tmux_wait_for "$name" "line  22: golf oscar foxtrot"
  same_as_replay "viewer"
  clean "viewer"
  at 0 0 "$tmp/files/words.txt"
  at 1 0 "line   1: echo mike bravo charlie delta"
  fkey 10
  tmux_wait_for "$name" "1Help   2Menu"
  fkey 10
else
  tmux_wait_for "$name" "F10Quit"
  tmux_wait_for "$name" "sleep 120"
  same_as_replay "meters and list"
  clean "meters and list"
  has_row '^  Mem\[.*/.*\] '
  has_row '^ *PID.+USER +PRI +NI +VIRT +RES +SHR +S +CPU% +MEM% +TIME\+ +Command$'
  has_row '^ *[0-9]+ [a-z0-9_-]+ +20 +0 .* S +0\.0 .* sleep 120$'
  at 23 0 "F1Help  F2Setup F3Search"
  tmux_keys "$name" h
  tmux_wait_for "$name" "K: hide/show kernel threads"
  same_as_replay "help"
  clean "help"
  tmux_keys "$name" q
  tmux_wait_for "$name" "F1Help  F2Setup"
  tmux_keys "$name" q
fi
# The program ends, the host closes the connection, telnet ends; the host
# closing the connection is no failure.
tmux_poll 30 test -s "$tmp/rc"
if [ ! -s "$tmp/rc" ]; then
  echo "FAIL: telnet still running after $program ended"; pane; status=1
elif [ "$(cat "$tmp/rc")" = 0 ]; then
  echo "ok: telnet ended with status 0 after $program"
else
  echo "FAIL: telnet ended with status $(cat "$tmp/rc") after $program"; pane; status=1
fi
exit $status
