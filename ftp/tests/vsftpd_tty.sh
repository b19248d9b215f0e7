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
on_pane() { pane | grep -qF -- "$1"; }
wait_for() {  # wait_for TEXT [seconds, 30 by default]
    settle "${2:-30}" on_pane "$1" && return 0
    echo "timed out waiting for '$1'"; pane | grep -v '^$' | tail -20
    return 1
}
# The program in the pane, for what the pane does not show.
ftp_pid() { pgrep -f "^$FTP_BIN 127.0.0.1 $PORT\$" | head -1; }
# at_prompt: the pane's last line is ftp's prompt again.
at_prompt() { [ "$(pane | grep -v '^$' | tail -1)" = "ftp>" ]; }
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
# Interrupt with the data flowing: the client has read a few MiB of it.
FPID=$(ftp_pid)
settle 30 has_received "$FPID" $(($(tcp_received "$FPID") + (4 << 20))) || fail "no data before the interrupt"
tm send-keys -t "$S" C-c
wait_for "ftp> get huge.bin /dev/null"
settle 30 grep -q 'ABOR"' "$SRV/vsftpd.log"
# IAC IP, IAC (urgent), DM, then ABOR: the log shows the four bytes as '?'.
grep -aq 'FTP command: Client "127.0.0.1", "????ABOR"' "$SRV/vsftpd.log" && pass "server received the abort sequence" || fail "server received the abort sequence"
# vsftpd ends the transfer on the urgent byte (426) and then answers the ABOR.
wait_for "225 No transfer to ABOR." && pass "abort answered" || fail "abort answered"
pane | grep -q '^[0-9]* bytes received in ' && pass "statistics after the abort" || fail "statistics after the abort"
tm send-keys -t "$S" "get small.bin" Enter
wait_for "local: small.bin remote: small.bin"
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
second_150() { [ "$(pane | grep -c "150 Opening BINARY mode data connection for huge.bin")" -ge 2 ]; }
settle 30 second_150
settle 30 has_received "$FPID" $(($(tcp_received "$FPID") + (4 << 20))) || fail "no data before the mget interrupt"
tm send-keys -t "$S" C-c
wait_for "Continue with mget?" && pass "interrupted mget asks to continue" || fail "interrupted mget asks to continue"
tm send-keys -t "$S" "n" Enter
settle 30 at_prompt || fail "no prompt after the mget"
pane | grep -q "huge2.bin" && fail "mget went on after no" || pass "mget ended after no"
ls "$WORK"/mg/ftp[0-9]* >/dev/null 2>&1 && fail "list file left behind" || pass "list file removed"
tm send-keys -t "$S" "lcd $WORK" Enter
wait_for "Local directory now $WORK"

# The shell escape: Ctrl-C in the subshell leaves ftp running.
tm send-keys -t "$S" "!sleep 23.$$" Enter
# Ctrl-C only once the subshell's command runs: before that it would reach
# ftp at its prompt, where an interrupt ends the program.
# ftp has set its own interrupt handling aside once it waits for the shell.
settle 30 pgrep -f "^sleep 23.$$\$" >/dev/null
settle 30 waiting_for_child "$FPID"
tm send-keys -t "$S" C-c
settle 30 eval '! pgrep -f "^sleep 23.$$\$" >/dev/null'
tm send-keys -t "$S" "!echo shell-ran" Enter
wait_for "shell-ran" && pass "ftp alive after Ctrl-C in the subshell" || fail "ftp alive after Ctrl-C in the subshell"
tm send-keys -t "$S" "bye" Enter
wait_for "FTP-EXIT=0" && pass "bye ends with status 0" || fail "bye ends with status 0"
finish
