#!/bin/bash
# Servers that misbehave on purpose (pyftpdlib, scripted), and a full disk.
. "$(dirname "$0")/lib.sh"
PY=/usr/bin/python3
start_server() {  # start_server MODE -> sets SPORT, serves $SCRATCH/$MODE
    local root="$SCRATCH/$1"
    mkdir -p "$root"
    rm -f "$SCRATCH/$1.port"
    "$PY" "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$root" "$SCRATCH/$1.port" "$1" >"$SCRATCH/$1.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 600); do [ -f "$SCRATCH/$1.port" ] && break; sleep 0.1; done
    SPORT=$(cat "$SCRATCH/$1.port")
}
login() { printf 'user\npw\n'; }

# --- a name list that points outside the directory ---------------------------
start_server evil-nlst
mkdir -p "$SCRATCH/evil-nlst/d" "$SCRATCH/mg/d"
for f in ok.txt d/f; do echo "content of $f" >"$SCRATCH/evil-nlst/$f"; done
cd "$SCRATCH/mg"
{ login; echo prompt; echo mget '*'; echo bye; } | run_ftp "$SCRATCH/evil.out" -v 127.0.0.1 "$SPORT"
expect_line "absolute name refused" "$SCRATCH/evil.out" "$SCRATCH/abs-x: absolute file name, skipped"
expect_line "parent name refused" "$SCRATCH/evil.out" "../x: \"..\" in file name, skipped"
expect_line "backslash parent refused" "$SCRATCH/evil.out" "..\\y: \"..\" in file name, skipped"
expect_line "control characters refused" "$SCRATCH/evil.out" "bad?[2Jname: control characters in file name, skipped"
[ ! -e "$SCRATCH/abs-x" ] && [ ! -e "$SCRATCH/x" ] && [ ! -e "$SCRATCH/y" ] && pass "nothing written outside" || fail "nothing written outside"
cp "$SCRATCH/evil-nlst/ok.txt" ok.expect
expect_same "safe name fetched" ok.expect ok.txt
[ "$(head -c 14 d/f)" = "content of d/f" ] && pass "relative subpath kept" || fail "relative subpath kept"

# --- the server resets the data connection in the middle of a STOR ------------
start_server cut-stor
cd "$SCRATCH"
head -c $((32 << 20)) /dev/urandom >cut.bin
t0=$(date +%s%N)
{ login; echo binary; echo put cut.bin; echo pwd; echo bye; } | run_ftp "$SCRATCH/cut.out" -v 127.0.0.1 "$SPORT"
ms=$((($(date +%s%N) - t0) / 1000000))
grep -q '^netout: ' "$SCRATCH/cut.out" && pass "send failure reported" || fail "send failure reported"
expect_line "server's reply read" "$SCRATCH/cut.out" "426 Connection closed; transfer aborted."
expect_line "session goes on" "$SCRATCH/cut.out" "257 \"/\" is the current directory."
# The whole session, cut put included, is over well within the bound.
[ "$ms" -lt 10000 ] && pass "cut put returns within 10 s (${ms} ms)" || fail "cut put took ${ms} ms"
# The failed put leaves code at -1. The exit status cannot show it (quit's
# QUIT reply sets code again), so the debugger reads it where quit starts,
# when the commands have run out right after the put.
if command -v gdb >/dev/null; then
    { login; echo binary; echo put cut.bin; } >"$SCRATCH/cut.cmds"
    timeout 120 gdb -q -nx -batch -ex 'set pagination off' \
        -ex 'handle SIGUSR1 nostop noprint pass' -ex 'handle SIGPIPE nostop noprint pass' \
        -ex 'break quit' -ex "run -v 127.0.0.1 $SPORT <'$SCRATCH/cut.cmds' >'$SCRATCH/cut2.out' 2>&1" \
        -ex 'printf "code after the put: %d\n", (int)code' -ex kill \
        --args "$FTP_BIN" </dev/null >"$SCRATCH/cut2.gdb" 2>&1
    expect_line "the cut put was tried" "$SCRATCH/cut2.out" "426 Connection closed; transfer aborted."
    expect_line "code is -1 after the cut put" "$SCRATCH/cut2.gdb" "code after the put: -1"
else
    ntk_skip_part "code after the cut put (no gdb)"
fi

# --- no PORT: data on the default port (the control connection's own) ---------
start_server default-port
echo "default port data" >"$SCRATCH/default-port/dp.txt"
cd "$SCRATCH"
{ login; echo sendport; echo get dp.txt dp.txt; echo bye; } | run_ftp "$SCRATCH/dp.out" -P -d 127.0.0.1 "$SPORT"
{ login; echo sendport; echo put dp.txt up.txt; echo bye; } | run_ftp "$SCRATCH/dp2.out" -P -d 127.0.0.1 "$SPORT"
expect_no_line "no PORT sent" "$SCRATCH/dp.out" "---> PORT"
cp "$SCRATCH/default-port/dp.txt" dp.expect
expect_same "received on the default data port" dp.expect dp.txt
expect_same "sent on the default data port" "$SCRATCH/default-port/dp.txt" "$SCRATCH/default-port/up.txt"

# --- a full local disk --------------------------------------------------------
start_server plain
head -c $((8 << 20)) /dev/urandom >"$SCRATCH/plain/large.bin"
# Sending in EBCDIC type would store an empty file: refused before STOR.
echo "some text" >"$SCRATCH/e.txt"
cd "$SCRATCH"
{ login; echo type ebcdic; echo type; echo put e.txt; echo bye; } | run_ftp "$SCRATCH/ebcdic.out" -v -d 127.0.0.1 "$SPORT"
expect_line "type ebcdic accepted" "$SCRATCH/ebcdic.out" "Using ebcdic mode to transfer files."
expect_line "ebcdic send refused" "$SCRATCH/ebcdic.out" "Sending in ebcdic type is not supported."
expect_no_line "no STOR sent" "$SCRATCH/ebcdic.out" "---> STOR e.txt"
[ ! -e "$SCRATCH/plain/e.txt" ] && pass "no remote file made" || fail "no remote file made"
mkdir -p "$SCRATCH/small"
if mount -t tmpfs -o size=1m tmpfs "$SCRATCH/small" 2>/dev/null; then
    cd "$SCRATCH/small"
    { login; echo binary; echo get large.bin; echo pwd; echo bye; } | run_ftp "$SCRATCH/full.out" -v 127.0.0.1 "$SPORT"
    cd "$SCRATCH"
    umount "$SCRATCH/small"
    expect_line "disk full message" "$SCRATCH/full.out" "local disk full. aborted"
    expect_line "control connection still usable" "$SCRATCH/full.out" "257 \"/\" is the current directory."
else
    ntk_skip_part "full disk (mounting tmpfs needs root)"
fi
finish
