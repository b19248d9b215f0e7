#!/bin/bash
# The progress meter on a terminal (tmux, output captured byte for byte
# with pipe-pane) during a get paced by the server at 10 MB/s: at most five
# redraws a second, a correct final line, then the statistics; and nothing
# of it when output is a file.
. "$(dirname "$0")/lib.sh"
. "$SRC_DIR/testing/tmux_helpers.sh"
trap 'tmux_stop pm; cleanup' EXIT
SRV="$SCRATCH/srv"
# PROGRESS_MIB sets the size (the suite keeps it small; 200 for a long run).
SIZE=$((${PROGRESS_MIB:-30} << 20))
read -r PORT USER PASS < <(VSFTPD_EXTRA="local_max_rate=10485760" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") ||
    { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
head -c $SIZE /dev/urandom >"$SRV/root/big.bin"
mkdir -p "$SCRATCH/w"
tmux_start pm 150 40 "trap : INT QUIT; cd $SCRATCH/w; env HOME=$SCRATCH ETC=$ETC $FTP_BIN 127.0.0.1 $PORT; echo FTP-EXIT=\$?; sleep 30"
tmux_cmd pm pipe-pane -o -t pm "cat >>$SCRATCH/pane.raw"
tmux_wait_for pm "Name (127.0.0.1):" || fail "name prompt"
tmux_keys pm "$USER" Enter
tmux_wait_for pm "Password:" || fail "password prompt"
tmux_keys pm -l "$PASS"
tmux_keys pm Enter
tmux_wait_for pm "Using binary mode to transfer files." || fail "login"
tmux_keys pm "get big.bin" Enter
tmux_wait_for pm "bytes received in" 60 && pass "get finished" || fail "get finished"
tmux_keys pm "quit" Enter
tmux_wait_for pm "FTP-EXIT=0" || fail "quit"
expect_same "file received" "$SRV/root/big.bin" "$SCRATCH/w/big.bin"
raw="$SCRATCH/pane.raw"
# Each redraw starts with a carriage return and a percentage.
redraws=$(grep -ao $'\r[ 0-9]\\{3\\}% |' "$raw" | wc -l)
secs=$(grep -ao "bytes received in [0-9.e+-]* seconds" "$raw" | awk '{print $4}')
echo "meter: $redraws lines for a transfer of $secs s"
[ "$redraws" -ge 2 ] && pass "meter drawn" || fail "meter drawn ($redraws)"
awk -v n="$redraws" -v s="$secs" 'BEGIN { exit !(n <= 5 * s + 2) }' && pass "at most 5 redraws a second" ||
    fail "$redraws redraws in $secs s"
grep -aq "100% |\*\{20\}| *$SIZE bytes" "$raw" && pass "final line at 100% with the size" || fail "final line at 100% with the size"
tmux_capture pm | grep -q "^local: big.bin remote: big.bin" && pass "statistics line follows on its own line" ||
    fail "statistics line follows on its own line"

# Output into a file: no meter.
cd "$SCRATCH/w" && rm -f big.bin
printf '%s\n%s\nverbose\nget big.bin\nbye\n' "$USER" "$PASS" | run_ftp "$SCRATCH/file.out" 127.0.0.1 "$PORT"
expect_same "file received (no terminal)" "$SRV/root/big.bin" big.bin
if grep -aq $'\r' "$SCRATCH/file.out" || grep -aq '% |' "$SCRATCH/file.out"; then fail "meter in a file"; else pass "no meter in a file"; fi
expect_text() { if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1"; fi; }
expect_text "statistics still printed" "$SCRATCH/file.out" "$SIZE bytes received in"
finish
