#!/bin/bash
# A keymap file in use, as a person sees it: telnet -t pxt -f FILE against a
# scripted host on loopback, in tmux. The file's keyboard type conflicts with
# -k (the question is answered), its colours paint the host's text, and its
# key definition is what the host receives when the key is typed.
# usage: keymap_pxt_tmux.sh TELNET
set -u
telnet=$1
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
. "${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}/testing/tmux_helpers.sh"

work=$(mktemp -d /tmp/keymap-pxt-XXXXXX)
host_pid=""
cleanup() { tmux_stop pxt; [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux_capture pxt 2>/dev/null | sed 's/^/  pane: /'; exit 1; }

mkdir "$work/etc"
cat > "$work/etc/pxtmap.cfg" <<'MAP'
; keys, colours and keyboard type for the pxt row
[KEYBOARD TYPE]
keyboard type British(166)
[PXT KEYMAP]
31 0 "hello<CR>"
32 2 0x07
[PXT COLOR]
FG = YELLOW
BG = BLUE
MAP

# The host: draws a line in the PXT command set, then records what it gets.
python3 - "$work/port" "$work/received" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0)); s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
s.settimeout(30)
c, _ = s.accept()
c.sendall(b"\x1b[2J\x1b[3;5Hpxt ready \x1b(0lqk\x1b(B\r\n")
c.settimeout(30)
with open(sys.argv[2], "wb") as out:
    while True:
        try:
            data = c.recv(4096)
        except socket.timeout:
            break
        if not data:
            break
        out.write(data); out.flush()
PY
host_pid=$!
tmux_poll 30 test -s "$work/port"
port=$(cat "$work/port") || fail "host did not start"

tmux_start pxt 80 25 env ETC="$work/etc" TERM=xterm-256color "$telnet" -t pxt -k 7 -f pxtmap -p "$port" 127.0.0.1
tmux_wait_for pxt "Conflict in coutry keyboard types in 3." || fail "no conflict question"
tmux_keys pxt y
tmux_wait_for pxt "pxt ready" || fail "host text not drawn"
line=$(tmux_capture pxt -e | grep -F "pxt ready")
# Yellow (bright) on blue from the colour stanza.
echo "$line" | grep -Eq $'\e\\[[0-9;]*(44|104)[;m]' || fail "no blue background: $(echo "$line" | od -c | head -3)"
echo "$line" | grep -Eq $'\e\\[[0-9;]*(33|93)[;m]' || fail "no yellow text"
tmux_capture pxt | grep -qF "pxt ready ┌─┐" || fail "line drawing not shown"
tmux_keys pxt a
tmux_keys pxt S
tmux_poll 30 grep -q $'hello\r\a' "$work/received"
grep -q $'hello\r' "$work/received" || fail "the host did not receive the defined string: $(od -c "$work/received" | head)"
grep -q $'hello\r\a' "$work/received" || fail "Shift+s did not send its hexadecimal byte"
tmux_keys pxt C-]
tmux_wait_for pxt "telnet>" || fail "no prompt"
tmux_keys pxt quit Enter
tmux_wait_gone pxt || fail "telnet did not end"
echo PASS
