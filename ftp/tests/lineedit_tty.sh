#!/bin/bash
# The prompt's line editor on a terminal (tmux): history with Up, Tab
# completion of commands and remote names, Ctrl-C discarding a line, the
# history file; and a script on standard input read as plain lines.
. "$(dirname "$0")/lib.sh"
. "$SRC_DIR/testing/tmux_helpers.sh"
trap 'tmux_stop ed; cleanup' EXIT
if ! ldd "$FTP_BIN" | grep -q libedit; then ntk_skip "ftp built without libedit (libedit-dev)"; fi
start_hostile plain
mkdir -p "$SCRATCH/home" "$SCRATCH/w"
cd "$SCRATCH/w"

tmux_start ed 120 40 "trap : INT QUIT; cd $SCRATCH/w; env HOME=$SCRATCH/home ETC=$ETC $FTP_BIN 127.0.0.1 $HPORT; echo FTP-EXIT=\$?; sleep 30"
tmux_wait_for ed "Name (127.0.0.1):" && pass "name prompt" || fail "name prompt"
tmux_keys ed "me" Enter
tmux_wait_for ed "Password:" || fail "password prompt"
tmux_keys ed "pw" Enter
tmux_wait_for ed "Using binary mode to transfer files." && pass "logged in" || fail "logged in"
tmux_keys ed "pwd" Enter
tmux_wait_for ed '257 "/pwd-1"' || fail "first pwd"
tmux_keys ed "user me secret" Enter
tmux_wait_for ed "230 Logged in." || fail "user command"
tmux_keys ed "status" Enter
tmux_wait_for ed "Passive mode:" || fail "status"
# Up three times: status, the user line, pwd.
tmux_keys ed Up Up Up
tmux_wait_last ed "ftp> pwd" && pass "Up recalls an earlier command" || fail "Up recalls an earlier command"
tmux_keys ed Enter
tmux_wait_for ed '257 "/pwd-2"' && pass "recalled command runs" || fail "recalled command runs"
tmux_keys ed "ge" Tab
tmux_wait_last ed "ftp> get" && pass "Tab completes the command" || fail "Tab completes the command"
tmux_keys ed "ok" Tab
tmux_wait_last ed "ftp> get ok.txt" && pass "Tab completes a remote name" || fail "Tab completes a remote name"
tmux_keys ed Enter
tmux_wait_for ed "local: ok.txt remote: ok.txt" || fail "completed get"
[ "$(cat ok.txt 2>/dev/null)" = "ok file" ] && pass "completed get fetched the file" || fail "completed get fetched the file"
# Local names for local commands: a file of the local directory.
touch "$SCRATCH/w/localonly.dat"
tmux_keys ed "put localo" Tab
tmux_wait_last ed "ftp> put localonly.dat" && pass "Tab completes a local name" || fail "Tab completes a local name"
tmux_keys ed C-c
tmux_wait_last ed "ftp>" || fail "Ctrl-C after the local name"
tmux_keys ed "delete ok.txt"
tmux_keys ed C-c
tmux_wait_last ed "ftp>" && pass "Ctrl-C gives a fresh prompt" || fail "Ctrl-C gives a fresh prompt"
tmux_keys ed "status" Enter
tmux_wait_for ed "Connected to 127.0.0.1." && pass "ftp runs on after Ctrl-C" || fail "ftp runs on after Ctrl-C"
if tmux_capture ed | grep -q "DELE\|502 DELE"; then fail "discarded line was run"; else pass "discarded line not run"; fi
tmux_keys ed "quit" Enter
tmux_wait_for ed "FTP-EXIT=0" && pass "quit" || fail "quit"
hist="$SCRATCH/home/.local/share/ntkit/ftp_history"
[ "$(stat -c %a "$hist" 2>/dev/null)" = 600 ] && pass "history file private" || fail "history file private"
grep -q '^pwd$' "$hist" && pass "history kept" || fail "history kept"
if grep -q secret "$hist"; then fail "password in the history"; else pass "no password in the history"; fi

# A script: the Up key's bytes are just part of a line, nothing is edited.
printf 'me\npw\npwd\n\033[A\nbye\n' | run_ftp "$SCRATCH/script.out" -v 127.0.0.1 "$HPORT"
expect_line "script: escape bytes are an unknown command" "$SCRATCH/script.out" "?Invalid command"
expect_line "script: pwd" "$SCRATCH/script.out" '257 "/pwd-1" is the directory.'
finish
