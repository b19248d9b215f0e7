#!/bin/bash
# Failures as a person meets them, in an 80x25 tmux pane: the reason stays
# on the normal screen with a failure status, a failed open at the prompt
# goes back to the prompt, and a server on another port gets only what is
# typed (no option bytes).
# Usage: errors_tmux.sh path/to/telnet
set -u
TELNET=$(readlink -f "$1")
WORK=$(mktemp -d /tmp/telnet-errors-XXXXXX)
SOCK="$WORK/tmux.0.sock"
runs=0
fail=0
server_pid=
trap 'tm kill-server 2>/dev/null; [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$WORK"' EXIT

tm() { tmux -S "$SOCK" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t t; }
check() {  # check "what" condition...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
# Waits poll their condition for up to 30 s of wall time.
settle() {
    local end=$(($(date +%s) + 30))
    until "$@"; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}
on_screen() { screen | grep -qF -- "$1"; }
wait_for() { settle on_screen "$1" && return 0; echo "--- screen:"; screen; return 1; }

# A private ETC: the test names only, and a name server address where
# nothing listens (refused at once).
mkdir -p "$WORK/etc"
printf '127.0.0.1 localhost\n' > "$WORK/etc/hosts"
printf 'nameserver 127.0.0.1\n' > "$WORK/etc/resolv"
printf 'telnet 23/tcp\n' > "$WORK/etc/services"
cat > "$WORK/run.sh" <<RUN
#!/bin/bash
export ETC="$WORK/etc" TERM=xterm-256color
"$TELNET" "\$@"
echo "status=\$?"
echo DONE
exec sleep 60
RUN
chmod +x "$WORK/run.sh"
run() {  # run ARGS...: a fresh pane (and tmux server) running telnet ARGS
    tm kill-server 2>/dev/null
    runs=$((runs + 1))
    SOCK="$WORK/tmux.$runs.sock"
    tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh $*"
}
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The name server's refusal ends the lookup: a resolver that waited out its
# time-outs instead (4 passes from 4 s, a minute a query) would not be done
# within the wait's bound.
run nosuch.invalid
check "unknown host: ends without waiting for resolver time-outs" wait_for DONE
check "unknown host: its message on the normal screen" on_screen "Unkown host : nosuch.invalid"
check "unknown host: status 1" on_screen "status=1"

run 127.0.0.1 "$closed_port"
wait_for DONE || fail=1
check "refused port: its message on the normal screen" on_screen "Telnet connect:  Connection refused"
check "refused port: status 1" on_screen "status=1"

# At the prompt a failed open is a message, and the prompt stays.
run
wait_for "telnet>" || fail=1
tm send-keys -t t "open -p $closed_port 127.0.0.1" Enter
wait_for "Connection refused" || fail=1
# The prompt comes after the message: give a loaded machine time to draw it.
prompt_after_refusal() { screen | grep -A1 'Connection refused' | grep -q '^telnet>'; }
check "failed open: back at the prompt" settle prompt_after_refusal
check "failed open: telnet still runs" bash -c "! tmux -S '$SOCK' capture-pane -p -t t | grep -q DONE"
tm send-keys -t t quit Enter
wait_for DONE || fail=1

# A plain TCP server (echo) on another port: it gets no IAC byte.
cat > "$WORK/record.py" <<'PY'
import socket, sys, os
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
with open(sys.argv[1], "wb") as f:
    while True:
        d = c.recv(4096)
        if not d:
            break
        f.write(d)
        f.flush()
        c.sendall(d)
PY
python3 "$WORK/record.py" "$WORK/received" > "$WORK/port" &
server_pid=$!
settle test -s "$WORK/port"
run 127.0.0.1 "$(cat "$WORK/port")"
wait_for "Escape character is" || fail=1
# (typed text is echoed locally and by the server: the screen may mix the
# two, so the server's record is what counts). Keys typed before telnet
# owns the terminal may be flushed: type until the server has the line.
received() { grep -q "ping-25" "$WORK/received" 2>/dev/null; }
for _ in $(seq 10); do
    tm send-keys -t t "ping-$((5 * 5))" Enter
    end=$(($(date +%s) + 3))
    until received || [ "$(date +%s)" -ge "$end" ]; do sleep 0.05; done
    received && break
done
check "other port: the server got what was typed" grep -q "ping-25" "$WORK/received"
check "other port: the server got no IAC byte" bash -c "! grep -q \$'\\xff' '$WORK/received'"
tm send-keys -t t C-]
wait_for "telnet>" || fail=1
tm send-keys -t t quit Enter
wait_for DONE || fail=1
check "quit: status 1" on_screen "status=1"
exit $fail
