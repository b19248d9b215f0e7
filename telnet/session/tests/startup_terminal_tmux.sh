#!/bin/bash
# Command mode and terminal mode as a person uses them. Without a host the
# prompt comes up and echoes what is typed. Then against a real telnet server on loopback (inetutils telnetd behind socat, its login
# program replaced by a shell script that greets and then runs cat): typed
# lines come back from the host, the escape character brings the prompt,
# an empty line gives the host's screen back exactly, quit ends with 1.
# Usage: startup_terminal_tmux.sh path/to/telnet
set -u
TELNET=$(readlink -f "$1")
TELNETD=$(command -v telnetd || echo /usr/sbin/telnetd)
WORK=$(mktemp -d /tmp/telnet-term-XXXXXX)
SOCK="$WORK/tmux.sock"
fail=0
peer=
cleanup() {
    tmux -S "$SOCK" kill-server 2>/dev/null
    [ -n "$peer" ] && kill "$peer" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
for tool in socat tmux "$TELNETD"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (testing/deps/startup.txt)"; exit 1; }
done

tm() { tmux -S "$SOCK" "$@"; }
screen() { tm capture-pane -p -t t; }
cursor() { tm display-message -p -t t '#{cursor_y},#{cursor_x}'; }
check() {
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
count_lines() { screen | grep -cx -- "$1"; }
wait_file() { settle test -s "$1"; }
lines_are() { [ "$(count_lines "$1")" == "$2" ]; }
screen_is() { [ "$(screen)" == "$1" ] && [ "$(cursor)" == "$2" ]; }
listening() { ss -Hltn "sport = :$1" | grep -q .; }

cat > "$WORK/login.sh" <<'LOGIN'
#!/bin/sh
echo "welcome to the loopback host"
exec /bin/cat
LOGIN
chmod +x "$WORK/login.sh"

# The server on a free port of 127.0.0.1: try ports until socat holds one.
for _ in $(seq 20); do
    port=$((20000 + RANDOM % 20000))
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
        "EXEC:$TELNETD -h -E $WORK/login.sh" 2>"$WORK/socat.err" &
    peer=$!
    settle eval 'listening "$port" || ! kill -0 "$peer" 2>/dev/null'
    if kill -0 "$peer" 2>/dev/null && listening "$port"; then break; fi
    kill "$peer" 2>/dev/null
    peer=
done
[ -n "$peer" ] || { echo "no port for the server"; cat "$WORK/socat.err"; exit 1; }

mkdir -p "$WORK/etc"
cat > "$WORK/run.sh" <<RUN
#!/bin/bash
export ETC="$WORK/etc" TERM=xterm-256color
stty -a > "$WORK/before"
"$TELNET" "\$@"
echo \$? > "$WORK/status"
stty -a > "$WORK/after"
exec bash --norc --noprofile
RUN
chmod +x "$WORK/run.sh"

# telnet without a host: the prompt, a typed line echoed, quit.
tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh"
check "the prompt appears" wait_for "telnet>"
mapfile -t rows < <(screen)
check "the prompt is the program name and '> '" [ "${rows[0]}" == "telnet>" -a "$(cursor)" == "0,8" ]
tm send-keys -t t "hello there"
check "the typed line is echoed after the prompt" wait_for "telnet> hello there"
tm send-keys -t t Enter
check "the line is taken as a command" wait_for "?Invalid Command"
# help lines up its columns with tabs: blanks to the next stop of eight,
# not the code page picture of HT.
tm send-keys -t t "help" Enter
check "help is listed" wait_for "Commands may be abbreviated."
check "help's columns are aligned" bash -c "tmux -S '$SOCK' capture-pane -p -t t | grep -qx 'open            Connect to a site'"
check "help draws no tab picture" bash -c "! tmux -S '$SOCK' capture-pane -p -t t | grep -q \$'\u25cb'"
# status before any connection names the emulator that will be used.
tm send-keys -t t "status" Enter
check "status names the emulator before connecting" wait_for "Emulator type: vt220"
tm send-keys -t t "emulate pxt" Enter "status" Enter
check "status names the emulator chosen" wait_for "Emulator type: pxt"
tm send-keys -t t "quit" Enter
check "quit ends telnet" wait_file "$WORK/status"
check "with status 1" [ "$(cat "$WORK/status" 2>/dev/null)" == 1 ]
check "the terminal modes are as before" cmp -s "$WORK/before" "$WORK/after"
tm kill-session -t t
rm -f "$WORK/status" "$WORK/before" "$WORK/after"

# Connected to the server.
tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh -p $port 127.0.0.1"
check "the host greets" wait_for "welcome to the loopback host"
tm send-keys -t t "hello" Enter
check "a typed line comes back from the host" settle lines_are hello 2
before_screen=$(screen)
before_cursor=$(cursor)

tm send-keys -t t C-]
check "the escape character gives the prompt" wait_for "telnet>"
tm send-keys -t t Enter
check "an empty line restores the host's screen and the cursor" settle screen_is "$before_screen" "$before_cursor"
tm send-keys -t t "again" Enter
check "keys go to the host again" settle lines_are again 2

tm send-keys -t t C-]
wait_for "telnet>" >/dev/null
tm send-keys -t t "quit" Enter
check "quit ends telnet" wait_file "$WORK/status"
check "with status 1" [ "$(cat "$WORK/status" 2>/dev/null)" == 1 ]
check "the terminal modes are as before" cmp -s "$WORK/before" "$WORK/after"
exit $fail
