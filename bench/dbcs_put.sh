#!/bin/bash
# A whole put with double-byte conversion next to a binary put and a plain
# ascii put, against a private vsftpd on 127.0.0.1, on the 64 MiB CP932
# corpus of dbcs_bench. Median wall time of ROUNDS rounds, each running
# every kind once in turn (the machine is shared).
#   bench/dbcs_put.sh BUILD_DIR [rounds]     (BUILD_DIR: a bench or release build)
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
B=$(readlink -f "$1")
RUNS=${2:-5}
MIB=64
. "$SRC/bench/dbcs_server.sh"
SIZE=$(stat -c %s "$W/sjis.txt")
export ETC="$W/etc"
put() {  # put KIND: the setting commands, then one timed session: "wall cpu"
    { printf '%s\n%s\n' "$USER" "$PASS"; echo "$1"; echo "put $W/sjis.txt out.$2"; echo bye; } |
        /usr/bin/time -f '%e %U %S' -o "$W/$2.time" "$B/ftp/ftp" -v 127.0.0.1 "$PORT" >"$W/$2.log" 2>&1
    grep -q '^226 ' "$W/$2.log" || { echo "put $2 failed:" >&2; cat "$W/$2.log" >&2; exit 1; }
    awk '{printf "%s:%s", $1, $2 + $3}' "$W/$2.time"
}
declare -A T
for r in $(seq 1 "$RUNS"); do
    for k in binary ascii euc jis; do
        case $k in
        binary) cmd=binary ;; ascii) cmd=ascii ;; euc) cmd="euc jp" ;; jis) cmd="jis 83" ;;
        esac
        T[$k]="${T[$k]:-} $(put "$cmd" $k)"
    done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
wall() { echo "${T[$1]}" | tr ' ' '\n' | cut -s -d: -f1 | median; }
cpu() { echo "${T[$1]}" | tr ' ' '\n' | cut -s -d: -f2 | median; }
echo "put of a $SIZE-byte CP932 file to vsftpd on loopback, median of $RUNS rounds (files on $DIR, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "| put | wall s | MiB/s | vs binary | ftp CPU s |"
echo "|---|---|---|---|---|"
bin=$(wall binary)
for k in binary ascii euc jis; do
    awk -v k="$k" -v t="$(wall $k)" -v c="$(cpu $k)" -v b="$bin" -v s="$SIZE" \
        'BEGIN {printf "| %s | %.3f | %.1f | %.2fx | %.3f |\n", k, t, s / 1048576 / t, b / t, c}'
done
