# Helpers for the ftp session tests (sourced). Every test works in its own
# scratch directory and starts its own servers on 127.0.0.1.
set -u
FTP_BIN=$(readlink -f "$1")
SRC_DIR=$(cd "$(dirname "$0")/../.." && pwd)
SCRATCH=$(mktemp -d /tmp/ftptest.XXXXXX)
FAILS=0
PIDS=""
cleanup() {
    for p in $PIDS; do kill "$p" 2>/dev/null; done
    if [ "$FAILS" -eq 0 ]; then rm -rf "$SCRATCH"; else echo "scratch kept: $SCRATCH"; fi
}
trap cleanup EXIT
chmod 755 "$SCRATCH"
mkdir -p "$SCRATCH/etc"
printf 'ftp\t\t21/tcp\n' >"$SCRATCH/etc/services"
# Names come from the resolver's own files only (no system resolver).
printf '127.0.0.1\tlocalhost\n::1\tlocalhost\n' >"$SCRATCH/etc/hosts"
export ETC="$SCRATCH/etc"
. "$(dirname "${BASH_SOURCE[0]}")/../../testing/skip.sh"

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }
sha() { sha256sum "$1" | cut -d' ' -f1; }
# check NAME FILE-OR-TEXT: expected text must appear as a whole line sequence
expect_line() {  # expect_line what file line
    if grep -qxF -- "$3" "$2"; then pass "$1"; else fail "$1: no line '$3' in $2"; sed 's/^/    | /' "$2" | head -40; fi
}
expect_no_line() {
    if grep -qxF -- "$3" "$2"; then fail "$1: unexpected line '$3'"; else pass "$1"; fi
}
expect_same() {  # expect_same what fileA fileB
    if [ -f "$2" ] && [ -f "$3" ] && [ "$(sha "$2")" = "$(sha "$3")" ]; then pass "$1"; else fail "$1: $2 and $3 differ"; fi
}
expect_eq() {
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2' want '$3'"; fi
}
# run_ftp OUT [ftp options] <<commands ; stdout+stderr of one session into OUT
run_ftp() {
    out=$1
    shift
    timeout 120 "$FTP_BIN" "$@" >"$out" 2>&1
    echo $? >"$out.rc"
    # Sanitizer builds report on the error stream; any report fails the test.
    if grep -qE 'WARNING: ThreadSanitizer|ERROR: (Address|Leak)Sanitizer|runtime error:' "$out"; then
        fail "sanitizer report in $out"
        sed 's/^/    | /' "$out" | grep -A20 -E 'Sanitizer|runtime error' | head -40
    fi
}
# settle SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds or
# SECONDS of wall time have passed; no fixed sleep stands for a condition.
settle() {
    local limit=$1 end
    shift
    end=$(($(date +%s) + limit))
    until "$@"; do [ "$(date +%s)" -ge "$end" ] && return 1; sleep 0.05; done
}
# answers HOST PORT: something accepts TCP connections there.
answers() { /usr/bin/python3 -c "import socket; socket.create_connection(('$1', $2), 0.2)" 2>/dev/null; }
# gone PID: the process has ended (a zombie counts: its files are closed,
# and a daemon's orphan may wait long for its reaper).
gone() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -z "$state" ] || [ "$state" = Z ]
}
# tcp_received PID: bytes the process's TCP connections have received so
# far (the kernel's count: data spliced to a file counts too).
tcp_received() {
    ss -Htnpi 2>/dev/null | awk -v p="pid=$1," '
        index($0, p) { mine = 1; next }
        mine && match($0, /bytes_received:[0-9]+/) { n += substr($0, RSTART + 15, RLENGTH - 15) }
        { mine = 0 }
        END { print n + 0 }'
}
# has_received PID BYTES: the process's connections have received BYTES.
has_received() { [ "$(tcp_received "$1")" -ge "$2" ]; }
# has_sent PID BYTES: the peers have acknowledged BYTES of the process's
# TCP connections.
has_sent() {
    [ "$(ss -Htnpi 2>/dev/null | awk -v p="pid=$1," '
        index($0, p) { mine = 1; next }
        mine && match($0, /bytes_acked:[0-9]+/) { n += substr($0, RSTART + 12, RLENGTH - 12) }
        { mine = 0 }
        END { print n + 0 }')" -ge "$2" ]
}
# waiting_for_child PID: the process sits in wait() for a child.
waiting_for_child() { [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = do_wait ]; }
finish() {
    if [ "$FAILS" -ne 0 ]; then echo "$FAILS check(s) failed"; exit 1; fi
    echo "all checks passed"
}
# start_hostile SCENARIO: the scripted server testing/peers/hostile_ftp.py
# in that scenario; its port in HPORT.
start_hostile() {
    rm -f "$SCRATCH/$1.port"
    /usr/bin/python3 "$SRC_DIR/testing/peers/hostile_ftp.py" "$SCRATCH/$1.port" "$1" >"$SCRATCH/$1.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 1200); do [ -f "$SCRATCH/$1.port" ] && break; sleep 0.05; done
    HPORT=$(cat "$SCRATCH/$1.port")
}
