#!/bin/bash
# A connect to a host that never answers, as a person meets it in an
# 80x25 tmux pane: Ctrl-C or the escape character gives the prompt back
# (or, for a host on the command line, ends with its message), naming the
# host and port. The bound is generous (5 s); the point is that the
# kernel's two minutes are not waited out.
# Usage: connect_tmux.sh path/to/telnet
set -u
TELNET=$(readlink -f "$1")
WORK=$(mktemp -d /tmp/telnet-connect-XXXXXX)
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
settle() {  # settle SECONDS condition...: polls up to SECONDS of wall time
    local end=$(($(date +%s) + $1)); shift
    until "$@"; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}
on_screen() { screen | grep -qF -- "$1"; }
wait_for() { settle 30 on_screen "$1" && return 0; echo "--- screen:"; screen; return 1; }

mkdir -p "$WORK/etc"
printf '127.0.0.1 localhost silent.test\n' > "$WORK/etc/hosts"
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
run() {
    tm kill-server 2>/dev/null
    runs=$((runs + 1))
    SOCK="$WORK/tmux.$runs.sock"
    tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh $*"
}

# A listener whose queue is full: further connection requests are dropped.
cat > "$WORK/silent.py" <<'PY'
import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(0)
port = s.getsockname()[1]
fill = []
for _ in range(3):
    c = socket.socket()
    c.setblocking(False)
    try:
        c.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    fill.append(c)
time.sleep(0.1)
print(port, flush=True)
time.sleep(600)
PY
python3 "$WORK/silent.py" > "$WORK/port" &
server_pid=$!
settle 10 test -s "$WORK/port"
port=$(cat "$WORK/port")
message="Telnet connect: silent.test port $port: Interrupted"

# At the prompt: each key in turn gives it back, and telnet goes on.
run
wait_for "telnet>" || fail=1
for key in C-c C-]; do
    tm send-keys -t t "open silent.test $port" Enter
    wait_for "Trying silent.test..." || fail=1
    sleep 0.3
    tm send-keys -t t "$key"
    prompt_after() { screen | grep -A1 -F "$message" | tail -1 | grep -q '^telnet>'; }
    check "$key while connecting: the message, then the prompt within 5 s" settle 5 prompt_after
    check "$key while connecting: telnet still runs" bash -c "! tmux -S '$SOCK' capture-pane -p -t t | grep -q DONE"
done
tm send-keys -t t quit Enter
wait_for DONE || fail=1

# A host on the command line: Ctrl-C ends the program with the message.
run silent.test "$port"
wait_for "Trying silent.test..." || fail=1
sleep 0.3
tm send-keys -t t C-c
check "command line: the message within 5 s" settle 5 on_screen "$message"
check "command line: the program ends" settle 5 on_screen DONE
exit $fail
