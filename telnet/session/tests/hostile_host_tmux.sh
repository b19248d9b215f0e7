#!/usr/bin/env bash
# telnet under tmux against a scripted misbehaving host on 127.0.0.1
# (testing/peers/telnet_scripted.py), as a person sees it:
#   ack      a host that acknowledges every WILL and DO: the negotiation
#            ends after a few exchanges instead of running for ever.
#   printer  twenty print requests with no printer: one "not ready"
#            question, then the session goes on to the host's last line.
#   flood    a host that floods report requests and never reads: Ctrl-]
#            still gives the prompt and quit still ends telnet.
#   close    a host that sends a few screens and closes, its FIN in the
#            segment of its last bytes: they are on the screen kept after
#            telnet ends, just above "Connection closed.".
#   reset    the same with a reset after the text: the box names the
#            reset, and the last line is kept above the same words.
# Usage: hostile_host_tmux.sh TELNET-BINARY ack|printer|flood|close|reset
set -euo pipefail
telnet=$(readlink -f "$1")
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=$(mktemp -d /tmp/ntk_hostile.XXXXXX)
sock="$work/tmux.sock"
host_pid=
tm() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() {
  tm kill-server 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($mode): $*" >&2
  echo "--- screen ---" >&2
  tm capture-pane -p -t h >&2 2>/dev/null || true
  cat "$work"/tsan* >&2 2>/dev/null || true
  exit 1
}
screen() { tm capture-pane -p -t h; }
# settle SECONDS COMMAND...: polls COMMAND every 50 ms for up to SECONDS of
# wall time.
settle() {
  local limit=$1 end
  shift
  end=$(($(date +%s) + limit))
  until "$@"; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}
on_screen() { screen | grep -qF -- "$1"; }
wait_for() { settle "$2" on_screen "$1"; }
ended() { settle "$1" test -s "$work/status"; }

mkdir -p "$work/etc"
# No printer on this machine: PRN names a path that cannot be opened.
printf '[TELNET]\nPRN=%s\n' "$work/no-such-dir/printer" > "$work/etc/NTKIT.INI"
count=20
case $mode in close | reset) count=200 ;; esac
read -r port host_pid < <(python3 "$root/testing/peers/telnet_scripted.py" "$mode" "$work/log" "$count")

cat > "$work/run.sh" <<RUN
#!/bin/sh
trap : INT
export ETC="$work/etc" TERM=xterm
# TSan builds report into files here; a report fails the test.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$work/tsan"
"$telnet" -t vt220 -p $port 127.0.0.1
echo \$? > "$work/status"
sleep 60
RUN
chmod +x "$work/run.sh"
tm new-session -d -s h -x 80 -y 25 "$work/run.sh"

case $mode in
ack)
  wait_for "ack host" 30 || fail "no greeting from the host"
  # Let the exchange run; a loop sends hundreds of negotiations a second.
  sleep 1.5
  n=$(tail -n 1 "$work/log" | awk '{print $2}')
  [ "${n:-0}" -le 12 ] || fail "telnet sent $n negotiations to a host that acknowledges everything"
  echo "ok: $n negotiations"
  ;;
printer)
  wait_for "Do you want to continue? (y/n)" 30 || fail "no not-ready question"
  tm send-keys -t h y
  # One answer covers the other nineteen requests.
  wait_for "printer done" 30 || fail "the host's last line did not arrive after one answer"
  screen | grep -qF "not ready" && fail "the question was asked again"
  echo "ok: one question for twenty print requests"
  ;;
flood)
  # Either telnet stopped reading (the host's sends stall) or it read
  # 16 MiB (FLOOD_BYTES) of requests whose answers the host never takes.
  i=0
  until grep -qE "stalled|flooded" "$work/log" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -lt 600 ] || fail "the host neither stalled nor sent ${FLOOD_BYTES:-16 MiB} bytes in 30 s"
    sleep 0.05
  done
  echo "host: $(cat "$work/log")"
  tm send-keys -t h C-]
  wait_for "telnet>" 3 || fail "no command prompt within 3 s while the host floods"
  echo "ok: prompt while the host floods"
  ;;
close | reset)
  if [ "$mode" = reset ]; then
    wait_for "Connection closed by remote host." 30 || fail "no box for the reset"
    screen | grep -q "^host's last line" || fail "the host's last line is not behind the box"
    tm send-keys -t h Enter
    want=255 note="Connection closed by remote host."
  else
    want=0 note="Connection closed."
  fi
  ended 30 || fail "telnet did not end when the host closed"
  [ "$(cat "$work/status")" = "$want" ] || fail "ended with $(cat "$work/status"), not $want"
  # The normal screen: the host's last lines in order, then the note.
  wait_for "$note" 30 || fail "no '$note'"
  tail=$(screen | grep -v '^$' | tail -n 3)
  expected=$(printf "%s\n%s\n%s" "line 199 of the host's output" "host's last line" "$note")
  [ "$tail" = "$expected" ] || fail "the screen does not end with the host's last lines and '$note'"
  echo "ok: the host's last bytes kept above '$note'"
  ;;
*)
  fail "unknown mode"
  ;;
esac

# Ctrl-] and quit end telnet in every case the host has not ended.
if [ ! -s "$work/status" ]; then
  if ! screen | grep -qF "telnet>"; then
    tm send-keys -t h C-]
    wait_for "telnet>" 30 || fail "no command prompt"
  fi
  tm send-keys -t h quit Enter
  ended 30 || fail "quit did not end telnet"
  echo "ok: quit, status $(cat "$work/status")"
fi
if ls "$work"/tsan* >/dev/null 2>&1; then fail "ThreadSanitizer reports"; fi
