#!/bin/bash
# Ctrl-C during a reply that does not come, typed on a terminal (tmux):
# at the prompt's `open` it closes the connection and gives a new prompt;
# during the greeting of a host named on the command line it gives the prompt.
. "$(dirname "$0")/lib.sh"
. "$SRC_DIR/testing/tmux_helpers.sh"
PY=/usr/bin/python3
trap 'tmux_stop silent; tmux_stop greet; cleanup' EXIT
cd "$SCRATCH"

start_hostile silent-user
# The pane's shell ignores Ctrl-C as a user's interactive shell does.
tmux_start silent 120 30 "trap : INT QUIT; env ETC=$ETC $FTP_BIN; echo FTP-EXIT=\$?; sleep 30"
tmux_wait_for silent "ftp>" && pass "prompt" || fail "prompt"
tmux_keys silent "open 127.0.0.1 $HPORT" Enter
tmux_wait_for silent "Name (127.0.0.1):" && pass "name prompt" || fail "name prompt"
tmux_keys silent "me" Enter
# Ctrl-C once the server has USER: ftp is then waiting for the reply.
tmux_poll 30 grep -qx "got USER" "$SCRATCH/silent-user.log" || fail "the server got no USER"
tmux_keys silent C-c
# The message is the interrupt's own; the bound stays under the 60 s reply
# time-out, which would end the wait with other words.
if tmux_wait_for silent "Waiting for the reply interrupted; connection closed." 30; then
    pass "Ctrl-C ends the silent USER wait"
else
    fail "Ctrl-C ends the silent USER wait"
fi
tmux_keys silent "status" Enter
tmux_wait_for silent "Not connected." && pass "connection closed" || fail "connection closed"
tmux_keys silent "quit" Enter
tmux_wait_for silent "FTP-EXIT=0" && pass "ftp still ran and quit" || fail "ftp still ran and quit"

start_hostile endless-greeting
tmux_start greet 120 30 "trap : INT QUIT; env ETC=$ETC $FTP_BIN 127.0.0.1 $HPORT; echo FTP-EXIT=\$?; sleep 30"
tmux_wait_for greet "220-still greeting" && pass "greeting trickles" || fail "greeting trickles"
tmux_keys greet C-c
# The greeting never ends: only the interrupt gives the prompt before the
# 60 s reply time-out.
if tmux_wait_last greet "ftp>" 30; then
    pass "Ctrl-C during the endless greeting gives the prompt"
else
    fail "Ctrl-C during the endless greeting gives the prompt"
fi
tmux_keys greet "status" Enter
tmux_wait_for greet "Not connected." && pass "the greeting's connection is closed" || fail "the greeting's connection is closed"
tmux_keys greet "quit" Enter
tmux_wait_for greet "FTP-EXIT=" && pass "ftp still ran and quit" || fail "ftp still ran and quit"
finish
