#!/bin/bash
# Ctrl-C during a server-to-server copy, typed under tmux: both servers are
# told to abort, the prompt comes back, both connections keep working.
. "$(dirname "$0")/lib.sh"
PY=/usr/bin/python3
SRV="$SCRATCH/srv"
# The proxy side receives at 2 MB/s, so a 64 MiB copy is still running
# when the key is pressed.
read -r PORT USER PASS < <(VSFTPD_EXTRA="local_max_rate=2000000" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") ||
    { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
PYROOT="$SCRATCH/py"
mkdir -p "$PYROOT"
PYFTPD_DEBUG=1 "$PY" "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$PYROOT" "$SCRATCH/py.port" plain >"$SCRATCH/py.log" 2>&1 &
PIDS="$PIDS $!"
settle 30 test -f "$SCRATCH/py.port"
PYPORT=$(cat "$SCRATCH/py.port")
head -c $((64 << 20)) /dev/urandom >"$PYROOT/big.bin"
S="ftpproxy$$"
tm() { tmux -L "$S" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$S"; cleanup' EXIT
pane() { tm capture-pane -p -t "$S" -S -300; }
on_pane() { pane | grep -qF -- "$1"; }
wait_for() {  # wait_for TEXT [seconds, 30 by default]
    settle "${2:-30}" on_pane "$1" && return 0
    echo "timed out waiting for '$1'"; pane | grep -v '^$' | tail -20
    return 1
}
# Lines of the pane from the last occurrence of TEXT on, blank ones left out.
since() { pane | awk -v t="$1" 'index($0, t) { buf = "" } /./ { buf = buf $0 "\n" } END { printf "%s", buf }'; }
since_has() { since "$1" | grep -qF -- "$2"; }
wait_since() {  # wait_since MARK TEXT [seconds, 30 by default]
    settle "${3:-30}" since_has "$1" "$2" && return 0
    echo "timed out waiting for '$2'"; since "$1" | tail -20
    return 1
}
cat >"$ETC/netrc" <<NETRC
machine 127.0.0.1 login user password pw
NETRC
chmod 600 "$ETC/netrc"
# The netrc serves the primary (pyftpdlib); the proxy side logs in by hand.
tm new-session -d -s "$S" -x 150 -y 50 -c "$SCRATCH" "trap : INT QUIT; env ETC=$ETC $FTP_BIN 127.0.0.1 $PYPORT; echo FTP-EXIT=\$?; sleep 30"
wait_for "230 Login successful." || fail "primary login"
rm "$ETC/netrc"
tm send-keys -t "$S" "binary" Enter
tm send-keys -t "$S" "proxy open 127.0.0.1 $PORT" Enter
wait_for "Name (127.0.0.1):" && tm send-keys -t "$S" "$USER" Enter
wait_for "Password:" && tm send-keys -t "$S" "$PASS" Enter
wait_since "proxy open" "230 Login successful." || fail "proxy side login"
tm send-keys -t "$S" "proxy binary" Enter
wait_for "127.0.0.1:200 Switching to Binary mode." || fail "proxy binary"

prompt_since() { since "$1" | tail -n 1 | grep -qx 'ftp>'; }
copy_and_interrupt() {  # copy_and_interrupt N
    tm send-keys -t "$S" "proxy get big.bin copy$1.bin" Enter
    settle 30 test -s "$SRV/root/copy$1.bin"
    [ -s "$SRV/root/copy$1.bin" ] && pass "copy $1 running" || fail "copy $1 never started"
    start=$(date +%s)
    tm send-keys -t "$S" C-c
    # Both servers answer the abort within the drain's bound.
    settle 30 prompt_since "proxy get big.bin copy$1.bin"
    elapsed=$(($(date +%s) - start))
    since "proxy get big.bin copy$1.bin" | tail -n 1 | grep -qx 'ftp>' && pass "prompt back after Ctrl-C ($elapsed s)" ||
        { fail "no prompt after Ctrl-C"; pane | tail -20; }
    [ "$elapsed" -le 22 ] && pass "within the bound" || fail "took $elapsed s"
}
copy_and_interrupt 1
grep -a -- '<- .*ABOR$' "$SCRATCH/py.log" >/dev/null && pass "primary got ABOR" || fail "primary got no ABOR"
tm send-keys -t "$S" "pwd" Enter
wait_since "ftp> pwd" "127.0.0.1:257 \"/\" is the current directory." && pass "primary still works" || fail "primary still works"
tm send-keys -t "$S" "proxy pwd" Enter
wait_since "ftp> proxy pwd" "127.0.0.1:257 \"$SRV/root\" is the current directory" && pass "proxy side still works" || fail "proxy side still works"
full=$(stat -c %s "$SRV/root/copy1.bin")
[ "$full" -lt $((64 << 20)) ] && pass "the copy stopped early ($full bytes)" || fail "copy ran to the end"
# A second interrupt; code is read from the running program (quit's own
# QUIT reply would set it again before any exit status could show it).
copy_and_interrupt 2
if command -v gdb >/dev/null; then
    shellpid=$(tm display-message -p -t "$S" '#{pane_pid}')
    ftppid=$(pgrep -P "$shellpid" | head -1)
    timeout 60 gdb -q -nx -batch -p "$ftppid" -ex 'printf "code=%d\n", (int)code' >"$SCRATCH/code.gdb" 2>&1
    expect_line "code -1 after the interrupted copy" "$SCRATCH/code.gdb" "code=-1"
else
    ntk_skip_part "code after the interrupted copy (no gdb)"
fi
tm send-keys -t "$S" "bye" Enter
wait_for "FTP-EXIT=" 10 && pass "bye after it" || fail "bye after it"
finish
