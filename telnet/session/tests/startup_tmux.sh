#!/bin/bash
# telnet as a person runs it, in an 80x25 tmux pane: the fatal box of an
# option error, the exit status it ends with, the terminal left as it was.
# Usage: startup_tmux.sh path/to/telnet
set -u
TELNET=$(readlink -f "$1")
WORK=$(mktemp -d /tmp/telnet-tmux-XXXXXX)
SOCK="$WORK/tmux.sock"
fail=0
trap 'tmux -S "$SOCK" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT

tm() { tmux -S "$SOCK" "$@"; }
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
like() { [[ "$1" == $2 ]]; }  # glob match
wait_file() { settle test -s "$1"; }

# A private ETC without NTKIT.INI, so no code page module is asked for.
mkdir -p "$WORK/etc"
cat > "$WORK/run.sh" <<RUN
#!/bin/bash
export ETC="$WORK/etc" TERM=xterm-256color
stty -a > "$WORK/before"
"$TELNET" "\$@"
echo \$? > "$WORK/status"
stty -a > "$WORK/after"
echo DONE
exec bash --norc --noprofile
RUN
chmod +x "$WORK/run.sh"

# telnet -u 8: the framed box, a key, status 255, terminal restored.
tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh -u 8"
wait_for "Hit any key to exit" || fail=1
mapfile -t rows < <(screen)
top=$(printf '╔%.0s' 1)$(printf '═%.0s' $(seq 20))" Telnet Message "$(printf '═%.0s' $(seq 22))'╗'
side='║'$(printf ' %.0s' $(seq 58))'║'
bottom='╚'$(printf '═%.0s' $(seq 58))'╝'
pad=$(printf ' %.0s' $(seq 10))
check "row 9 is the top of the frame" [ "${rows[9]}" == "$pad$top" ]
check "row 10 is a side row" [ "${rows[10]}" == "$pad$side" ]
check "row 11 holds the message at column 13" like "${rows[11]}" "$pad║  Error: underline color not supported. *║"
check "row 12 holds the prompt at column 13" like "${rows[12]}" "$pad║  Hit any key to exit  *║"
check "row 16 is the bottom of the frame" [ "${rows[16]}" == "$pad$bottom" ]
check "rows 8 and 17 are outside the box" [ -z "${rows[8]// /}" -a -z "${rows[17]// /}" ]
tm send-keys -t t x
wait_file "$WORK/status" || fail=1
wait_for DONE || fail=1
check "a key ends telnet with status 255" [ "$(cat "$WORK/status")" == 255 ]
check "the terminal modes are as before" cmp -s "$WORK/before" "$WORK/after"
check "the box is gone with the alternate screen" bash -c "! tmux -S '$SOCK' capture-pane -p -t t | grep -q 'Telnet Message'"

# telnet -Z: an unknown option is a usage error on the normal screen (no
# box, no host lookup), with the status of an option error.
tm kill-server 2>/dev/null
# A fresh server: a new session sent to a server that is still shutting
# down fails with "server exited unexpectedly".
SOCK="$WORK/tmux-2.sock"
rm -f "$WORK/status"
tm new-session -d -x 80 -y 25 -s t "$WORK/run.sh -Z"
wait_file "$WORK/status" || fail=1
wait_for DONE || fail=1
check "telnet -Z ends with status 255" [ "$(cat "$WORK/status")" == 255 ]
check "telnet -Z names the option" bash -c "tmux -S '$SOCK' capture-pane -p -t t | grep -qx 'telnet: unknown option -Z'"
check "telnet -Z shows the usage" bash -c "tmux -S '$SOCK' capture-pane -p -t t | grep -q '^Usage: telnet '"
check "telnet -Z is not a host name" bash -c "! tmux -S '$SOCK' capture-pane -p -t t | grep -q 'Unkown host'"
check "the terminal modes are as before (-Z)" cmp -s "$WORK/before" "$WORK/after"
exit $fail
