#!/bin/bash
# Transfer speed of ftp next to curl and lftp against a private vsftpd on
# 127.0.0.1: 1 GiB binary and 256 MiB ASCII, get and put, median of 5 runs,
# wall time and client CPU (user + system) per run.
#   bench/ftp_bench.sh [path/to/ftp] [runs]
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
FTP=$(readlink -f "${1:-$SRC/build/ftpcore/ftp/ftp}")
RUNS=${2:-5}
PY=/usr/bin/python3
W=$(mktemp -d /tmp/ftpbench.XXXXXX)
chmod 755 "$W"
trap 'kill $(cat "$W/srv/vsftpd.pid") 2>/dev/null; rm -rf "$W"' EXIT
read -r PORT USER PASS < <("$SRC/testing/peers/vsftpd_ftp.sh" "$W/srv")
ROOT="$W/srv/root"
mkdir -p "$W/etc" "$W/local"
printf 'ftp\t\t21/tcp\n' >"$W/etc/services"
head -c $((1 << 30)) /dev/urandom >"$W/local/bin.dat"
# 256 MiB of text lines, LF-terminated
"$PY" -c '
import sys, random
random.seed(1)
words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"zeta", b"eta", b"theta"]
out = bytearray()
while len(out) < (256 << 20):
    out += b" ".join(random.choice(words) for _ in range(10)) + b"\n"
sys.stdout.buffer.write(out[:256 << 20])' >"$W/local/txt.dat"
cp "$W/local/bin.dat" "$W/local/txt.dat" "$ROOT/"
chown "$USER" "$ROOT"/*
URL="ftp://127.0.0.1:$PORT"

# measure LABEL CMD...: wall seconds and child CPU seconds of one run
measure() {
    "$PY" - "$@" <<'PYEOF'
import os, resource, subprocess, sys, time
r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
t0 = time.monotonic()
p = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL if not os.environ.get("BENCH_STDIN") else open(os.environ["BENCH_STDIN"]), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
t1 = time.monotonic()
r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
print(f"{t1 - t0:.4f} {cpu:.4f} {p.returncode}")
PYEOF
}

run_ftp() {  # run_ftp type get|put name
    local t=$1 dir=$2 name=$3
    if [ "$dir" = get ]; then
        printf 'user %s %s\n%s\nget %s %s\nbye\n' "$USER" "$PASS" "$t" "$name" "$W/local/out" >"$W/cmds"
    else
        printf 'user %s %s\n%s\nput %s up.dat\nbye\n' "$USER" "$PASS" "$t" "$W/local/$name" >"$W/cmds"
    fi
    ETC="$W/etc" BENCH_STDIN="$W/cmds" measure "$FTP" -n 127.0.0.1 "$PORT"
}
run_curl() {
    local t=$1 dir=$2 name=$3 a=()
    [ "$t" = ascii ] && a=(--use-ascii)
    if [ "$dir" = get ]; then
        measure curl -s "${a[@]}" -P 127.0.0.1 -u "$USER:$PASS" -o "$W/local/out" "$URL/$name"
    else
        measure curl -s "${a[@]}" -P 127.0.0.1 -u "$USER:$PASS" -T "$W/local/$name" "$URL/up.dat"
    fi
}
run_lftp() {
    local t=$1 dir=$2 name=$3 a=""
    [ "$t" = ascii ] && a="-a"
    if [ "$dir" = get ]; then
        measure lftp -u "$USER,$PASS" -e "set ftp:passive-mode off; get $a $name -o $W/local/out; bye" "$URL"
    else
        measure lftp -u "$USER,$PASS" -e "set ftp:passive-mode off; put $a $W/local/$name -o up.dat; bye" "$URL"
    fi
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-22s %-6s %10s %10s %10s %12s\n' transfer client "wall s" "MiB/s" "cpu s" "cpu s/GiB"
for job in "binary get bin.dat 1024" "binary put bin.dat 1024" "ascii get txt.dat 256" "ascii put txt.dat 256"; do
    set -- $job
    for client in ftp curl lftp; do
        : >"$W/walls"
        : >"$W/cpus"
        for i in $(seq 1 "$RUNS"); do
            rm -f "$W/local/out" "$ROOT/up.dat"
            read -r wall cpu rc < <("run_$client" "$1" "$2" "$3")
            [ "$rc" = 0 ] || echo "warning: $client $1 $2 exited with $rc" >&2
            echo "$wall" >>"$W/walls"
            echo "$cpu" >>"$W/cpus"
        done
        wall=$(median <"$W/walls")
        cpu=$(median <"$W/cpus")
        awk -v n="$1 $2" -v c="$client" -v w="$wall" -v cp="$cpu" -v m="$4" \
            'BEGIN {printf "%-22s %-6s %10.3f %10.1f %10.3f %12.3f\n", n, c, w, m / w, cp, cp / (m / 1024)}'
    done
done
