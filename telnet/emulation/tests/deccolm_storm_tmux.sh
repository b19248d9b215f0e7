#!/bin/bash
# A host that keeps switching between 80 and 132 columns (DECCOLM) on a
# terminal that cannot grow: telnet -t vt220 in an 80 x 25 tmux pane
# against a scripted loopback host sending bursts of CSI ? 3 h / l. The
# escape character still gives the prompt at once, the session comes back,
# and quit ends the program. The time to the prompt is printed; the bound
# (PROMPT_BOUND_MS, default 3000) leaves room for a loaded CI machine.
# usage: deccolm_storm_tmux.sh TELNET
set -u
telnet=$1
root=${NTKIT_SOURCE_DIR:-$(dirname "$0")/../../..}
. "$root/testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "no tmux"
. "$root/testing/tmux_helpers.sh"

name=storm
bound=${PROMPT_BOUND_MS:-3000}
work=$(mktemp -d /tmp/deccolm-storm-XXXXXX)
host_pid=""
cleanup() { tmux_stop "$name"; [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; tmux_capture "$name" 2>/dev/null | sed 's/^/  pane: /'; exit 1; }
ms() { echo $(( $(date +%s%N) / 1000000 )); }

# 40 switches every 50 ms: 800 a second.
read -r port host_pid < <(python3 "$root/testing/peers/telnet_scripted.py" deccolm "$work/log" 40)
[ -n "$port" ] || fail "host did not start"

mkdir "$work/etc"
tmux_start "$name" 80 25 env ETC="$work/etc" TERM=xterm-256color "$telnet" -t vt220 -p "$port" 127.0.0.1
tmux_wait_for "$name" "switch " 15 || fail "the host's text is not drawn"
tmux_poll 10 grep -q switching "$work/log" || fail "the host did not start switching"
sleep 1   # a second of switches, then the escape character
worst=0
for round in 1 2 3; do
  start=$(ms)
  tmux_keys "$name" C-]
  tmux_wait_for "$name" "telnet>" 20 || fail "no prompt in 20 s (round $round)"
  took=$(( $(ms) - start ))
  echo "round $round: prompt after $took ms"
  [ "$took" -gt "$worst" ] && worst=$took
  tmux_keys "$name" Enter   # back to the session
  tmux_poll 10 bash -c "! tmux -L '$TMUX_HELPER_SOCKET_PREFIX-$name' -f /dev/null capture-pane -t '$name' -p | grep -q 'telnet>'" ||
    fail "the session did not come back (round $round)"
  sleep 0.5
done
echo "slowest prompt: $worst ms (bound $bound ms)"
[ "$worst" -le "$bound" ] || fail "the prompt took $worst ms"
tmux_keys "$name" C-]
tmux_wait_for "$name" "telnet>" 20 || fail "no prompt before quit"
start=$(ms)
tmux_keys "$name" quit Enter
tmux_wait_gone "$name" 20 || fail "telnet did not end"
echo "quit took $(( $(ms) - start )) ms"
echo PASS
