#!/bin/bash
# ftp on a terminal (tmux), as a person uses it: prompts, a password typed
# without echo, Ctrl-C during a get, the shell escape.
. "$(dirname "$0")/lib.sh"
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
WORK="$SCRATCH/work"
mkdir -p "$WORK"
S="ftptty$$"
# A private tmux server (its own socket): parallel runs never meet, and the
# server goes with the test.
tm() { tmux -L "$S" -f /dev/null "$@"; }
# tmux leaves the socket file behind when its server ends.
trap 'tm kill-server 2>/dev/null; rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$S"; cleanup' EXIT
pane() { tm capture-pane -p -t "$S" -S -200; }
wait_for() {  # wait_for TEXT [seconds]
    for i in $(seq 1 $((${2:-10} * 10))); do
        pane | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$1'"; pane | grep -v '^$' | tail -20
    return 1
}
truncate -s $((64 << 30)) "$ROOT/huge.bin"
head -c $((3 << 20)) /dev/urandom >"$ROOT/small.bin"
# The pane's shell stands for the user's interactive shell, which Ctrl-C
# does not end (a plain sh -c waiting for ftp would die of it and take the
# pane with it); ftp itself starts with the default handling.
tm new-session -d -s "$S" -x 150 -y 50 -c "$WORK" "trap : INT QUIT; env ETC=$ETC $FTP_BIN 127.0.0.1 $PORT; echo FTP-EXIT=\$?; sleep 30"
wait_for "Name (127.0.0.1):" && pass "name prompt" || fail "name prompt"
tm send-keys -t "$S" "$USER" Enter
wait_for "Password:" && pass "password prompt" || fail "password prompt"
tm send-keys -t "$S" -l "$PASS"
tm send-keys -t "$S" BSpace
tm send-keys -t "$S" -l "${PASS: -1}"
tm send-keys -t "$S" Enter
wait_for "230 Login successful." && pass "login from the terminal" || fail "login from the terminal"
dots=$(printf '%*s' ${#PASS} '' | tr ' ' '.')
pane | grep -qxF "Password: $dots" && pass "password shown as dots" || fail "password shown as dots"
pane | grep -qF "$PASS" && fail "password echoed" || pass "password not echoed"
wait_for "ftp>"
tm send-keys -t "$S" "!stty -a | tr ' ' '\\n' | grep -x -- '-\\?echo'" Enter
wait_for "echo" 5
pane | grep -qx -- "-echo" && fail "echo restored after the password" || pass "echo restored after the password"

# Ctrl-C during a get: the server sees ABOR, the session goes on.
tm send-keys -t "$S" "binary" Enter
wait_for "200 Switching to Binary mode."
tm send-keys -t "$S" "get huge.bin /dev/null" Enter
wait_for "150 Opening BINARY mode data connection for huge.bin"
sleep 1
tm send-keys -t "$S" C-c
wait_for "ftp> get huge.bin /dev/null" 1
for i in $(seq 1 100); do grep -q 'ABOR"' "$SRV/vsftpd.log" && break; sleep 0.1; done
# IAC IP, IAC (urgent), DM, then ABOR: the log shows the four bytes as '?'.
grep -aq 'FTP command: Client "127.0.0.1", "????ABOR"' "$SRV/vsftpd.log" && pass "server received the abort sequence" || fail "server received the abort sequence"
# vsftpd ends the transfer on the urgent byte (426) and then answers the ABOR.
wait_for "225 No transfer to ABOR." 15 && pass "abort answered" || fail "abort answered"
pane | grep -q '^[0-9]* bytes received in ' && pass "statistics after the abort" || fail "statistics after the abort"
tm send-keys -t "$S" "get small.bin" Enter
wait_for "local: small.bin remote: small.bin" 20
cmp -s "$ROOT/small.bin" "$WORK/small.bin" && pass "next get byte-identical" || fail "next get byte-identical"
pane | grep -q 'FTP-EXIT' && fail "ftp ended by the interrupt" || pass "ftp survived the interrupt"

# Ctrl-C during mget: asked whether to go on; "n" ends it, the list file goes.
truncate -s $((64 << 30)) "$ROOT/huge2.bin"
tm send-keys -t "$S" "prompt" Enter
wait_for "Interactive mode off."
# The local names lead to /dev/null, so nothing large is written.
mkdir -p "$WORK/mg"
ln -s /dev/null "$WORK/mg/huge.bin"
ln -s /dev/null "$WORK/mg/huge2.bin"
tm send-keys -t "$S" "lcd $WORK/mg" Enter
wait_for "Local directory now $WORK/mg"
tm send-keys -t "$S" "mget huge*" Enter
# The get above left the same 150 line on the pane: wait for mget's own.
for _ in $(seq 1 200); do
    [ "$(pane | grep -c "150 Opening BINARY mode data connection for huge.bin")" -ge 2 ] && break
    sleep 0.1
done
sleep 1
tm send-keys -t "$S" C-c
wait_for "Continue with mget?" 15 && pass "interrupted mget asks to continue" || fail "interrupted mget asks to continue"
tm send-keys -t "$S" "n" Enter
sleep 1
pane | grep -q "huge2.bin" && fail "mget went on after no" || pass "mget ended after no"
ls "$WORK"/mg/ftp[0-9]* >/dev/null 2>&1 && fail "list file left behind" || pass "list file removed"
tm send-keys -t "$S" "lcd $WORK" Enter
wait_for "Local directory now $WORK"

# The shell escape: Ctrl-C in the subshell leaves ftp running.
tm send-keys -t "$S" "!sleep 23.$$" Enter
# Ctrl-C only once the subshell's command runs: before that it would reach
# ftp at its prompt, where an interrupt ends the program.
for _ in $(seq 1 100); do pgrep -f "^sleep 23.$$\$" >/dev/null && break; sleep 0.1; done
sleep 0.2
tm send-keys -t "$S" C-c
sleep 0.5
tm send-keys -t "$S" "!echo shell-ran" Enter
wait_for "shell-ran" 10 && pass "ftp alive after Ctrl-C in the subshell" || fail "ftp alive after Ctrl-C in the subshell"
tm send-keys -t "$S" "bye" Enter
wait_for "FTP-EXIT=0" 10 && pass "bye ends with status 0" || fail "bye ends with status 0"
finish
