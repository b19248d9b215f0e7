#!/bin/sh
# The terminal back end as a person sees it: a program in an 80x25 tmux
# pane draws a coloured box, takes keys, and leaves the terminal's modes as
# they were, both at a normal exit and when it is terminated. It draws on
# the normal screen, so its last screen stays, with the shell's next line
# below it.
# usage: tmux_terminal_test.sh TERMINAL_DEMO HELPERS
set -u
demo=$1
. "$2"
dir=$(mktemp -d)
trap 'for n in demo sigTERM sigHUP sigINT term; do tmux_stop $n; done; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wrap="stty -a > $dir/before; $demo $dir/log; echo status=\$? > $dir/after; stty -a >> $dir/after; sleep 30"

# --- drawing, keys, normal exit ---
tmux_start demo 80 25 sh -c "$wrap"
tmux_wait_for demo "Hello!" || fail "box not shown"
grep -q "^ready [0-9]* 80x25 window=1" "$dir/log" || fail "mode: $(cat "$dir/log")"
screen=$(tmux_capture demo)
echo "$screen" | sed -n 2p | grep -qF "╔══════╗" || fail "top of box: $screen"
echo "$screen" | sed -n 3p | grep -qF "║Hello!║  ←[31mraw?" || fail "box middle: $screen"
echo "$screen" | sed -n 4p | grep -qF "╚══════╝" || fail "bottom of box: $screen"
# Colours: yellow (bright) on blue for the frame, bright white on red inside.
esc=$(printf '\033')
colours=$(tmux_capture demo -e | sed -n 3p)
printf '%s' "$colours" | grep -qF "${esc}[93m${esc}[44m║${esc}[97m${esc}[41mHello!${esc}[93m${esc}[44m║" ||
  fail "colours: $(printf '%s' "$colours" | cat -v)"

tmux_keys demo Up C-Left F5 a Escape
sleep 0.3  # a lone ESC is told from Alt+key by the pause after it
tmux_keys demo l
tmux_wait_for demo "line>" || fail "no line prompt"
tmux_keys demo -l "xyz"
tmux_keys demo BSpace Enter
tmux_wait_for demo "line> xy" || fail "echo of the line"
# Scrolls: twice up, once down; the pane must match the cells exactly.
tmux_keys demo s s
tmux_wait_for demo "scrolled 2" || fail "scroll up"
tmux_keys demo d
tmux_wait_for demo "scrolled 3" || fail "scroll down"
want=$(printf '%s\n' "scrolled 3" "  ║Hello!║  ←[31mraw?" "  ╚══════╝" "" "line> xy")
got=$(tmux_capture demo | sed -n 1,5p)
[ "$got" = "$want" ] || fail "after scrolling:
$got"
tmux_capture demo | sed -n 25p | grep -qx "scrolled 1" || fail "bottom row: $(tmux_capture demo | sed -n 25p)"
tmux_keys demo q
tmux_poll 30 test -s "$dir/after"
grep -q "^status=0" "$dir/after" || fail "exit status: $(cat "$dir/after" 2>/dev/null)"
sed 1d "$dir/after" | cmp -s - "$dir/before" || fail "terminal modes not restored"
tmux_capture demo | grep -q "Hello!" || fail "the last screen did not stay"
expect="key E0 48 42 0000
key E0 73 42 0104
key 00 3F 42 0000
key 61 1E 40 0000
key 1B 01 40 0000
key 6C 26 40 0000
line xy
key 73 1F 40 0000
key 73 1F 40 0000
key 64 20 40 0000
key 71 10 40 0000"
got=$(grep -v '^ready' "$dir/log")
[ "$got" = "$expect" ] || fail "keys:
$got
expected:
$expect"
tmux_stop demo

# --- SIGTERM, SIGHUP and SIGINT (default action) restore the terminal too ---
for sig in TERM:143 HUP:129 INT:130; do
  name=${sig%%:*} want=${sig##*:}
  : > "$dir/log"; rm -f "$dir/after"
  tmux_start "sig$name" 80 25 sh -c "$wrap"
  tmux_wait_for "sig$name" "Hello!" || fail "start for SIG$name"
  pid=$(sed -n 's/^ready \([0-9]*\).*/\1/p' "$dir/log")
  [ -n "$pid" ] || fail "no pid"
  kill -"$name" "$pid"
  tmux_poll 30 test -s "$dir/after"
  grep -q "^status=$want" "$dir/after" || fail "status after SIG$name: $(cat "$dir/after" 2>/dev/null)"
  sed 1d "$dir/after" | cmp -s - "$dir/before" || fail "terminal modes not restored after SIG$name"
  tmux_capture "sig$name" | grep -q "Hello!" || fail "the last screen did not stay after SIG$name"
  tmux_stop "sig$name"
done

# --- the program follows TERM's terminfo entry ---
# tmux understands every entry's sequences; what differs is how colours
# look: eight-colour entries give intensity as bold.
for row in "xterm-256color:93" "screen:1;33" "linux:1;33" "ntkit-no-such-terminal:93"; do
  term=${row%%:*} fg=${row#*:}
  : > "$dir/log"; rm -f "$dir/after"
  tmux_start term 80 25 sh -c "stty -a > $dir/before; TERM=$term $demo $dir/log; echo status=\$? > $dir/after; stty -a >> $dir/after; sleep 30"
  tmux_wait_for term "Hello!" || fail "TERM=$term: box not shown"
  tmux_capture term | sed -n 2p | grep -qF "╔══════╗" || fail "TERM=$term: top of box: $(tmux_capture term)"
  colours=$(tmux_capture term -e | sed -n 3p)
  case $fg in
    93) want="${esc}[93m${esc}[44m║" ;;
    *) want="${esc}[1m${esc}[33m${esc}[44m║" ;;
  esac
  printf '%s' "$colours" | grep -qF "$want" || fail "TERM=$term colours: $(printf '%s' "$colours" | cat -v)"
  tmux_keys term s
  tmux_wait_for term "scrolled 1" || fail "TERM=$term: scroll"
  tmux_capture term | sed -n 1p | grep -qF "╔══════╗" || fail "TERM=$term: after scroll: $(tmux_capture term)"
  tmux_keys term q
  tmux_poll 10 test -s "$dir/after" || fail "TERM=$term: no exit"
  grep -q "^status=0" "$dir/after" || fail "TERM=$term status: $(cat "$dir/after")"
  sed 1d "$dir/after" | cmp -s - "$dir/before" || fail "TERM=$term: terminal modes not restored"
  tmux_capture term | grep -q "Hello!" || fail "TERM=$term: the last screen did not stay"
  tmux_stop term
done
echo PASS
