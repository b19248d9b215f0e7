#!/usr/bin/env bash
# telnet's screen and the terminal's own history, under tmux as a person
# sees it, against the scripted host (testing/peers/telnet_scripted.py):
#   lines       300 lines on the normal screen: all of them, in order, in
#               tmux's history and on the pane; lines wrapped at the margin
#               are copied as one (capture-pane -J); after telnet ends the
#               last screen is still there.
#   fullscreen  a host program on its alternate screen that scrolls it:
#               nothing reaches the history, and leaving it shows the
#               normal screen again.
# Usage: scrollback_tmux.sh TELNET-BINARY HELPERS TERM
set -uo pipefail
telnet=$(readlink -f "$1")
. "$2"
term=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
host_pid=
cleanup() {
  tmux_stop sb
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL (TERM=$term): $*" >&2
  tmux_capture sb >&2
  exit 1
}
history_size() { tmux_cmd sb display-message -t sb -p '#{history_size}'; }
mkdir -p "$work/etc"
: > "$work/etc/NTKIT.INI"

start() {  # MODE COUNT
  read -r port host_pid < <(python3 "$root/testing/peers/telnet_scripted.py" "$1" "$work/log.$1" "$2")
  cat > "$work/run.sh" <<RUN
#!/bin/sh
export ETC="$work/etc" TERM=$term
# TSan builds report into files here; a report fails the test.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$work/tsan"
"$telnet" -t vt220 -p $port 127.0.0.1
echo \$? > "$work/status"
RUN
  chmod +x "$work/run.sh"
  rm -f "$work/status"
  tmux_start sb 80 24 "$work/run.sh"
}

# --- 300 lines scroll through the normal screen ---
start lines 300
tmux_wait_for sb "lines done" || fail "the host's lines did not arrive"
n=$(history_size)
[ "$n" -ge 276 ] || fail "history holds $n lines after 300 (at least 276 expected)"
# Every line once and in order, history and pane together.
got=$(tmux_capture sb -S - -E - | grep -E '^line [0-9]+$' | sed 's/^line //' | tr '\n' ' ')
want=$(seq 1 300 | tr '\n' ' ')
[ "$got" = "$want" ] || fail "history and pane: $got"
# The 205-character lines wrap at the margin and copy as one line each,
# the one in the history and the one on the pane. (-J keeps trailing
# blanks: without bce the rest of a row is painted with spaces.)
long="long:$(printf 'abcdefghij%.0s' $(seq 20))"
joined=$(tmux_capture sb -J -S - -E - | sed 's/ *$//' | grep -cx "$long")
[ "$joined" -eq 2 ] || fail "wrapped lines copied as one: $joined of 2 ($(tmux_capture sb -J -S - -E - | grep -m3 '^long:'))"
# The host ends the session: its last screen stays, the shell below it.
kill "$host_pid"; host_pid=
tmux_poll 10 test -s "$work/status" || fail "telnet did not end with the session"
tmux_capture sb | grep -qx "lines done" || fail "the last screen is gone after telnet ended"
tmux_capture sb | grep -qx "line 290" || fail "the last screen lost its lines"
n=$(history_size)
[ "$n" -ge 276 ] || fail "history holds $n lines after telnet ended"
tmux_stop sb

# --- a full-screen program on the host's alternate screen ---
start fullscreen 100
tmux_wait_for sb "fullscreen done" || fail "the program did not draw"
n=$(history_size)
[ "$n" -eq 0 ] || fail "the alternate screen left $n lines in the history"
tmux_capture sb | grep -qx "program line 100" || fail "program screen: $(tmux_capture sb)"
tmux_keys sb x
tmux_wait_for sb "after the program" || fail "the host did not leave its alternate screen"
n=$(history_size)
[ "$n" -eq 0 ] || fail "leaving the alternate screen left $n lines in the history"
ls "$work"/tsan* >/dev/null 2>&1 && fail "ThreadSanitizer: $(cat "$work"/tsan*)"
echo PASS
