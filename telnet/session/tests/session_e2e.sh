#!/usr/bin/env bash
# A person's telnet session under tmux against a real telnet server on
# 127.0.0.1: log in, run a command, Ctrl-] to the prompt, status, back with
# the screen as it was, close, open again, quit (status 1); then a second
# session the host ends (status 0, terminal settings as before).
#   session_e2e.sh busybox|inetutils TELNET-BINARY
set -euo pipefail
kind=$1
telnet=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# The test user is created here: that takes root.
. "$root/testing/skip.sh"
[ "$(id -u)" -eq 0 ] || ntk_skip "($kind) needs root to create the test user"

work=$(mktemp -d /tmp/ntk_session_e2e.XXXXXX)
chmod 755 "$work"
sock="ntk_session_$$"
user="ntke2e${kind:0:4}$$"
user=${user:0:31}
tmux_() { tmux -L "$sock" "$@"; }

cleanup() {
  tmux_ kill-server 2>/dev/null || true
  [ -f "$work/server/pid" ] && kill "$(cat "$work/server/pid")" 2>/dev/null || true
  if id "$user" >/dev/null 2>&1; then
    # The user exists for this run only: whatever still runs as it (a
    # login shell the server left behind) was started by this test.
    pkill -KILL -U "$user" 2>/dev/null || true
    for _ in 1 2 3 4 5; do userdel -r "$user" >/dev/null 2>&1 && break; sleep 0.5; done
  fi
  if [ -n "${KEEP_E2E:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL ($kind): $*" >&2
  echo "--- screen ---" >&2
  tmux_ capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}

# Every wait polls for up to its bound of wall time (30 s by default).
# Waits until the pane shows text matching the regular expression.
wait_for() {
  local pattern=$1 seconds=${2:-30}
  local end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    if tmux_ capture-pane -p -t e2e 2>/dev/null | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "no '$pattern' on the screen"
}

# Waits until the last non-empty line of the pane matches the expression.
wait_last() {
  local pattern=$1 seconds=${2:-30}
  local end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    if tmux_ capture-pane -p -t e2e 2>/dev/null | grep -v '^$' | tail -1 | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
  done
  fail "last line is not '$pattern'"
}

# Waits until the pane is exactly FILE; the difference is shown otherwise.
wait_screen() {
  local file=$1 what=$2 seconds=${3:-30}
  local end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    tmux_ capture-pane -p -t e2e >"$work/screen.now" 2>/dev/null
    cmp -s "$file" "$work/screen.now" && return 0
    sleep 0.1
  done
  diff -u "$file" "$work/screen.now" >&2
  fail "$what"
}

# Waits until the test user runs (or, with "gone", no longer runs) PROGRAM.
wait_host_program() {
  local program=$1 state=${2:-running}
  local end=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$end" ]; do
    if pgrep -u "$user" -x "$program" >/dev/null; then
      [ "$state" = running ] && return 0
    else
      [ "$state" = gone ] && return 0
    fi
    sleep 0.1
  done
  fail "$program on the host is not $state"
}

# Waits until the test user's terminal on the host is ROWS COLS.
wait_host_size() {
  local want="$1 $2" tty
  local end=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$end" ]; do
    for tty in $(ps -u "$user" -o tty= | sort -u); do
      [ "$(stty -F "/dev/$tty" size 2>/dev/null)" = "$want" ] && return 0
    done
    sleep 0.1
  done
  fail "the host's terminal is not $want"
}

# The test user, with a fresh random password for this run.
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
# (other tests may hold the password files' lock for a moment: retry)
retry() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do "$@" && return 0; sleep 0.5; done
  return 1
}
retry useradd -m -s /bin/sh "$user" || fail "cannot create the test user"
retry sh -c "echo '$user:$password' | chpasswd" || fail "cannot set the test user's password"

"$root/testing/peers/telnetd_start.sh" "$kind" "$work/server"
port=$(cat "$work/server/port")

# TSan builds report into files here; a report fails the test.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=$work/tsan"
mkdir -p "$work/etc"
export ETC="$work/etc"
# DISPLAY makes telnet offer ENVIRON; inetutils then asks for both
# environment options and must still get to its login prompt.
export DISPLAY=localhost:9
export SHELL=/bin/sh COMSPEC=

# start_telnet TAG [bg]: bg runs telnet as a background job whose pid is
# known (a non-interactive shell ignores SIGINT for it, so Ctrl-C is
# tested in the foreground sessions).
start_telnet() {
  local tag=$1 run="\"$telnet\" -p $port 127.0.0.1"
  [ "${2:-}" = bg ] && run="$run & echo \$! > \"$work/pid.$tag\"; wait \$!"
  tmux_ kill-server 2>/dev/null || true
  # A fresh server per start: a new session sent to a server that is still
  # shutting down fails with "server exited unexpectedly".
  sock="ntk_session_$$_$tag"
  cat >"$work/run.sh" <<RUN
#!/bin/sh
export LANG=C.UTF-8 LC_ALL=
# Ctrl-C is for telnet; this shell only waits (a caught signal is default
# again in the program it starts).
trap : INT
# Another process of the terminal, as a script's other commands would be:
# telnet's raw terminal never sends it a signal.
python3 -c 'import signal, time; signal.signal(signal.SIGINT, signal.SIG_DFL); time.sleep(120)' &
echo \$! > "$work/sentinel.$tag"
stty -a > "$work/stty.before.$tag"
$run
echo \$? > "$work/status.$tag"
stty -a > "$work/stty.after.$tag"
sleep 60
RUN
  chmod +x "$work/run.sh"
  tmux_ new-session -d -s e2e -x 80 -y 25 "$work/run.sh"
}

# login [typo]: with typo, a wrong letter is typed and taken back with
# Backspace, which must reach the host as DEL.
login() {
  wait_for 'login: ?$'
  if [ "${1:-}" = typo ]; then
    tmux_ send-keys -t e2e "${user}q"
    tmux_ send-keys -t e2e BSpace
    tmux_ send-keys -t e2e Enter
  else
    tmux_ send-keys -t e2e "$user" Enter
  fi
  wait_for 'Password: ?$'
  tmux_ send-keys -t e2e "$password" Enter
  wait_for '\$ ?$'
}

ended() {
  local tag=$1
  local end=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$end" ]; do
    [ -s "$work/status.$tag" ] && [ -s "$work/stty.after.$tag" ] && return 0
    sleep 0.1
  done
  fail "telnet did not end"
}

# --- first session: command mode round trip, close, open, quit ---------
start_telnet one
login
tmux_ send-keys -t e2e 'echo ntk-$((6*7))' Enter
wait_for '^ntk-42'
# UTF-8 from the host (the user's locale is UTF-8): a Latin-1 letter, box
# drawing, and U+2510 whose second byte is 0x90 (a DCS in 8-bit mode) with
# text after it that must not be swallowed.
tmux_ send-keys -t e2e "printf 'u8: caf\\303\\251 \\342\\224\\214\\342\\224\\200\\342\\224\\220\\n'; echo after-\$((2*4))" Enter
wait_for '^u8: café ┌─┐$'
wait_for '^after-8'
wait_last '\$ ?$'
# Typed UTF-8 reaches the host's program byte for byte: an 8-bit path
# needs TRANSMIT-BINARY (RFC 856) where the server strips the eighth bit
# otherwise (inetutils' istrip), and Enter then goes out as one CR (a
# binary CR LF would be two line ends).
tmux_ send-keys -t e2e 'clear; od -An -tx1 | tr -d " \n"; echo' Enter
wait_host_program od
tmux_ send-keys -t e2e -l 'café € 日'
tmux_ send-keys -t e2e Enter
tmux_ send-keys -t e2e C-d
wait_host_program od gone
typed=636166c3a920e282ac20e697a50a
wait_for "^$typed\$"
tmux_ send-keys -t e2e 'clear; echo ready-$((5*5))' Enter
wait_for '^ready-25'
wait_last '\$ ?$'
tmux_ capture-pane -p -t e2e >"$work/screen.before"

tmux_ send-keys -t e2e C-]
wait_for 'telnet> ?$'
tmux_ send-keys -t e2e 'status' Enter
wait_for '^Connected to 127\.0\.0\.1\.'
tmux_ capture-pane -p -t e2e | grep -q '^Emulator type:' || fail "status shows no emulator"
tmux_ capture-pane -p -t e2e | grep -q "^Escape character is '\^\]'\." || fail "status shows no escape character"
# A subshell has the terminal to itself; afterwards the prompt's screen is
# back (the subshell's output is gone from it).
tmux_ send-keys -t e2e '!' Enter
wait_for '^Type EXIT to return Telnet command shell\.'
wait_last '[$#] ?$'
tmux_ send-keys -t e2e 'echo sub-$((4*4))' Enter
wait_for '^sub-16'
tmux_ send-keys -t e2e 'exit' Enter
wait_last 'telnet> ?$'
tmux_ capture-pane -p -t e2e | grep -q '^sub-16' && fail "the subshell's screen stayed"
tmux_ capture-pane -p -t e2e | grep -q '^Connected to 127\.0\.0\.1\.' || fail "command mode screen not back after the subshell"
tmux_ send-keys -t e2e Enter
wait_screen "$work/screen.before" "screen not restored after command mode"

# The session goes on after command mode, and Ctrl-C interrupts the
# host's program (without it the echo would wait 30 s).
tmux_ send-keys -t e2e 'sleep 30 && echo slept' Enter
wait_host_program sleep
tmux_ send-keys -t e2e C-c
wait_host_program sleep gone
tmux_ send-keys -t e2e 'echo back-$((2+3))' Enter
wait_for '^back-5'
tmux_ capture-pane -p -t e2e | grep -q '^slept' && fail "Ctrl-C did not interrupt the host's program"
kill -0 "$(cat "$work/sentinel.one")" || fail "Ctrl-C signalled the terminal's other processes"

tmux_ send-keys -t e2e C-]
wait_for 'telnet> ?$'
tmux_ send-keys -t e2e 'close' Enter
wait_for '^Connection closed\.'
tmux_ send-keys -t e2e 'open 127.0.0.1' Enter
# (the emulator clears the screen when it starts, so the "Connected to"
# line may be gone by now: the new login is the proof)
login
tmux_ send-keys -t e2e 'echo again-$((1+1))' Enter
wait_for '^again-2'
tmux_ send-keys -t e2e C-]
wait_for 'telnet> ?$'
tmux_ send-keys -t e2e 'quit' Enter
ended one
[ "$(cat "$work/status.one")" = 1 ] || fail "quit ended with $(cat "$work/status.one"), not 1"
diff -u "$work/stty.before.one" "$work/stty.after.one" >&2 || fail "terminal settings changed after quit"

# --- third session: SIGTERM ends it through the same exit path ----------
start_telnet three bg
login
kill -TERM "$(cat "$work/pid.three")"
ended three
[ "$(cat "$work/status.three")" = 143 ] || fail "SIGTERM ended with $(cat "$work/status.three"), not 143"
diff -u "$work/stty.before.three" "$work/stty.after.three" >&2 || fail "terminal settings changed after SIGTERM"

# --- second session: the host ends it ------------------------------------
start_telnet two
login typo
# The window grows and shrinks: the host is told the emulator's size and
# the emulator draws on all of it.
tmux_ send-keys -t e2e 'stty size' Enter
wait_for '^25 80$'
tmux_ resize-window -t e2e -x 132 -y 43
wait_host_size 43 132
tmux_ send-keys -t e2e 'clear; stty size; printf "\\033[43;120Hcorner"' Enter
wait_for '^43 132$'
wait_for '^ {119}corner'
[ "$(tmux_ capture-pane -p -t e2e | sed -n 43p | cut -c120-125)" = corner ] || fail "row 43 not drawn at column 120"
tmux_ resize-window -t e2e -x 80 -y 25
wait_host_size 25 80
tmux_ send-keys -t e2e 'clear; stty size' Enter
wait_for '^25 80$'
# The host's last lines stay readable, with the reason, on the normal
# screen. The output is on the screen before the shell exits: telnetd ends
# the session when its login process exits, dropping what the pty has not
# yet handed to it (under load, even the echo of "exit"). Bytes that come
# with the close itself are the scripted host's case (hostile_host_tmux.sh
# close).
tmux_ send-keys -t e2e 'echo last-$((3*3))' Enter
wait_for '^last-9'
tmux_ send-keys -t e2e 'exit' Enter
ended two
[ "$(cat "$work/status.two")" = 0 ] || fail "host close ended with $(cat "$work/status.two"), not 0"
wait_for '^last-9'
wait_for '^Connection closed\.'
diff -u "$work/stty.before.two" "$work/stty.after.two" >&2 || fail "terminal settings changed after host close"

if ls "$work"/tsan* >/dev/null 2>&1; then
  cat "$work"/tsan* >&2
  fail "ThreadSanitizer reports"
fi
echo "PASS ($kind)"
