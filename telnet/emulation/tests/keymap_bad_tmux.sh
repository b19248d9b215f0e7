#!/bin/bash
# A keymap file full of mistakes, as a person meets it: telnet -f FILE
# against a scripted host on loopback, in tmux. 300 refused lines and a
# 1 MiB line make one question; after y the rest are counted in one notice,
# a key later the session runs and the file's good line works.
# usage: keymap_bad_tmux.sh TELNET
set -u
telnet=$1
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
. "$root/testing/tmux_helpers.sh"

work=$(mktemp -d /tmp/keymap-bad-XXXXXX)
host_pid=""
cleanup() { tmux_stop bad; [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux_capture bad 2>/dev/null | sed 's/^/  pane: /'; exit 1; }

mkdir "$work/etc"
{
  printf '[KEYBOARD TYPE]\nkeyboard type North_American\n[VT220 KEYMAP]\n'
  for i in $(seq 300); do printf '30 0 %s\n' "'a'"; done       # lines 4-303: Caps Lock
  printf '31 0 "%s"\n' "$(head -c 1048576 /dev/zero | tr '\0' x)"  # line 304: 1 MiB
  printf '32 0 "sdef<CR>"\n'                                     # line 305: S
} > "$work/etc/bad.cfg"

read -r port host_pid < <(python3 "$root/testing/peers/telnet_scripted.py" record "$work/received")
[ -n "$port" ] || fail "host did not start"

tmux_start bad 80 25 env ETC="$work/etc" TERM=xterm-256color "$telnet" -t vt220 -f bad -p "$port" 127.0.0.1
tmux_wait_for bad "Error: Syntax error at line 4." 15 || fail "no question for the first refused line"
tmux_keys bad y
tmux_wait_for bad "300 more lines with syntax errors" 10 || fail "no count of the skipped lines"
tmux_capture bad | grep -qF "last at line 304." || fail "the notice does not name the last line"
tmux_keys bad x
tmux_wait_for bad "host ready" 10 || fail "host text not drawn after the notice"
tmux_capture bad | grep -q "Syntax error" && fail "a second question"
tmux_keys bad s
for i in $(seq 100); do grep -q $'sdef\r' "$work/received" 2>/dev/null && break; sleep 0.05; done
grep -q $'sdef\r' "$work/received" || fail "the file's good line after the bad ones is not in force: $(od -c "$work/received" | head)"
tmux_keys bad C-]
tmux_wait_for bad "telnet>" 5 || fail "no prompt"
tmux_keys bad quit Enter
tmux_wait_gone bad 10 || fail "telnet did not end"
echo PASS
