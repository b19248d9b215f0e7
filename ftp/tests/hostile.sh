#!/bin/bash
# Scripted servers that misbehave on purpose: silent or endless replies,
# floods of preliminary replies, escape sequences in replies and listings,
# names and passive addresses that must not be taken as given.
. "$(dirname "$0")/lib.sh"
PY=/usr/bin/python3
PTY="$PY $SRC_DIR/ftp/tests/pty_run.py"
expect_text() {  # expect_text what file text: TEXT anywhere (after a prompt, say)
    if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1: no '$3' in $2"; sed 's/^/    | /' "$2" | head -40; fi
}
elapsed_ms() { echo $((($(date +%s%N) - $1) / 1000000)); }
cd "$SCRATCH"

# --- replies that never come or never end: the time limit ends the wait -------
for sc in silent-user endless-cont; do
    start_hostile $sc
    t0=$(date +%s%N)
    printf 'timeout 1\nopen 127.0.0.1 %s\nme\nstatus\nbye\n' "$HPORT" | run_ftp "$SCRATCH/$sc.out" -v
    ms=$(elapsed_ms "$t0")
    expect_text "$sc: time limit message" "$SCRATCH/$sc.out" "No reply from the server within 1 seconds; connection closed."
    expect_line "$sc: connection closed" "$SCRATCH/$sc.out" "Not connected."
    [ "$ms" -lt 20000 ] && pass "$sc: session ends (${ms} ms)" || fail "$sc: session took ${ms} ms"
done
start_hostile endless-greeting
printf 'timeout 1\nopen 127.0.0.1 %s\nstatus\nbye\n' "$HPORT" | run_ftp "$SCRATCH/greet.out" -v
expect_line "endless greeting bounded" "$SCRATCH/greet.out" "No reply from the server within 1 seconds; connection closed."
expect_line "greeting: not connected" "$SCRATCH/greet.out" "Not connected."
# A reply line cut off by the time limit: the message starts a line of its own.
start_hostile half-greeting
printf 'timeout 1\nopen 127.0.0.1 %s\nbye\n' "$HPORT" | run_ftp "$SCRATCH/half.out" -v
expect_line "half line ended before the time-out message" "$SCRATCH/half.out" "No reply from the server within 1 seconds; connection closed."

# --- preliminary replies in a flood: every command reads its own reply ---------
start_hostile flood-1xx
printf 'me\npw\npwd\npwd\npwd\nbye\n' | run_ftp "$SCRATCH/flood.out" -v 127.0.0.1 "$HPORT"
for n in 1 2 3; do
    expect_line "pwd $n answered by its own reply" "$SCRATCH/flood.out" "257 \"/pwd-$n\" is the directory."
done
expect_line "quit answered" "$SCRATCH/flood.out" "221 Goodbye."
# reset drains the queued ones without waiting for more.
printf 'me\npw\ntimeout 5\nreset\npwd\nbye\n' | run_ftp "$SCRATCH/reset.out" -A -v 127.0.0.1 "$HPORT"
expect_line "reset drained the flood" "$SCRATCH/reset.out" "257 \"/pwd-1\" is the directory."
expect_no_line "reset waited for nothing" "$SCRATCH/reset.out" "No reply from the server within 5 seconds; connection closed."

# --- escape sequences from the server never reach the terminal ----------------
start_hostile escapes
printf 'me\npw\npwd\nls\ndir\nls . listing.txt\nbye\n' | $PTY "$SCRATCH/esc.tty" "$FTP_BIN" -v 127.0.0.1 "$HPORT"
if grep -qaP '[\x1b\x9b\x00]' "$SCRATCH/esc.tty"; then fail "raw control bytes on the terminal"; else pass "no raw control bytes on the terminal"; fi
tr -d '\r' <"$SCRATCH/esc.tty" >"$SCRATCH/esc.txt"
expect_line "greeting shown visibly" "$SCRATCH/esc.txt" "220 scripted^[[2J server"
expect_line "reply shown visibly" "$SCRATCH/esc.txt" '257 "/^[[6n\x9b5n^@dir" here'
expect_line "listing shown visibly" "$SCRATCH/esc.txt" "bad^[]0;pwned^G^[[2Jname"
expect_line "C1 shown, UTF-8 kept" "$SCRATCH/esc.txt" "c1\\x9b6nété"
printf 'plain.txt\nbad\x1b]0;pwned\x07\x1b[2Jname\nc1\x9b6n\xc3\xa9t\xc3\xa9\nnul\x00x\n' >listing.expect
expect_same "listing into a file is byte-exact" listing.expect listing.txt

# --- a server name "-" is not standard output ---------------------------------
start_hostile dash-nlst
mkdir -p "$SCRATCH/mg" && cd "$SCRATCH/mg"
printf 'me\npw\nprompt\nmget *\nbye\n' | run_ftp "$SCRATCH/dash.out" -d -v 127.0.0.1 "$HPORT"
expect_line "dash refused" "$SCRATCH/dash.out" "-: name of standard output, skipped"
expect_no_line "no RETR of -" "$SCRATCH/dash.out" "---> RETR -"
if grep -q "dash file" "$SCRATCH/dash.out"; then fail "dash file shown"; else pass "dash file not shown"; fi
[ "$(cat ok.txt 2>/dev/null)" = "ok file" ] && pass "other names fetched" || fail "other names fetched"
cd "$SCRATCH"

# --- passive addresses --------------------------------------------------------
start_hostile pasv-other
printf 'me\npw\nget ok.txt other.txt\npasvaddr\nget ok.txt trusted.txt\nbye\n' | run_ftp "$SCRATCH/pother.out" -v 127.0.0.1 "$HPORT"
[ "$(cat other.txt 2>/dev/null)" = "ok file" ] && pass "227 address replaced by the server's" || fail "227 address replaced by the server's"
expect_line "pasvaddr toggle" "$SCRATCH/pother.out" "Use of the address in PASV replies on."
[ ! -s trusted.txt ] && pass "trusted 227 address used (refused there)" || fail "trusted 227 address used"
start_hostile pasv-bad
printf 'me\npw\npassive on\nget ok.txt bad.txt\nbye\n' | run_ftp "$SCRATCH/pbad.out" -v 127.0.0.1 "$HPORT"
expect_line "227 with a part above 255 refused" "$SCRATCH/pbad.out" "Passive mode address scan failure."
[ ! -e bad.txt ] && pass "nothing fetched from a bad 227" || fail "nothing fetched from a bad 227"

# --- SYST decides the default type --------------------------------------------
start_hostile plain
printf 'me\npw\nstatus\nbye\n' | run_ftp "$SCRATCH/unix.out" -v 127.0.0.1 "$HPORT"
expect_line "Unix server: message" "$SCRATCH/unix.out" "Using binary mode to transfer files."
expect_line "Unix server: binary" "$SCRATCH/unix.out" "Mode: stream; Type: binary; Form: non-print; Structure: file"
expect_line "status: limit and meter" "$SCRATCH/unix.out" "Reply time limit: 60 seconds; Progress meter: on"
printf 'me\npw\nstatus\nbye\n' | run_ftp "$SCRATCH/keep.out" -A -v 127.0.0.1 "$HPORT"
expect_line "-A keeps ascii" "$SCRATCH/keep.out" "Mode: stream; Type: ascii; Form: non-print; Structure: file"
start_hostile syst-other
printf 'me\npw\nstatus\nbye\n' | run_ftp "$SCRATCH/nt.out" -v 127.0.0.1 "$HPORT"
expect_no_line "other system: no message" "$SCRATCH/nt.out" "Using binary mode to transfer files."
expect_line "other system: ascii" "$SCRATCH/nt.out" "Mode: stream; Type: ascii; Form: non-print; Structure: file"
# --- socket errors end their line --------------------------------------------
# A port nobody listens on: the error is a line of its own, so the next
# output (here the prompt's replacement, status) starts a line.
CLOSED=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf 'status\nbye\n' | run_ftp "$SCRATCH/refused.out" 127.0.0.1 "$CLOSED"
expect_line "connection refused: a whole line" "$SCRATCH/refused.out" "ftp: connect: Connection refused"
finish
