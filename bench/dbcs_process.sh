#!/bin/bash
# Double-byte conversion as whole processes, both directions, on the
# 64 MiB CP932 corpus of dbcs_bench: ftp's converted get and put through a
# private vsftpd on 127.0.0.1 (the client's CPU: start, login, tables,
# network, conversion, file) next to an iconv process converting the same
# file, and ftp's binary transfer of it for the share the network takes.
# Median CPU seconds of ROUNDS interleaved rounds.
#   bench/dbcs_process.sh BUILD_DIR [rounds]     (a bench or release build)
# DBCS_BASELINE=another ftp binary: its converted get and put in the same
# rounds, for a before/after comparison in one run.
set -eu
SRC=$(cd "$(dirname "$0")/.." && pwd)
B=$(readlink -f "$1")
RUNS=${2:-5}
MIB=64
. "$SRC/bench/dbcs_server.sh"
export ETC="$W/etc"
ROOT="$W/srv/root"
nkf -m0 -x --ic=CP932 --oc=CP50221 "$W/sjis.txt" >"$ROOT/jis.txt"
cp "$W/sjis.txt" "$ROOT/sjis.bin"
chown "$USER" "$ROOT"/*
cpu() {  # cpu FILE-OF-/usr/bin/time: user+sys
    awk '{printf "%.3f", $1 + $2}' "$1"
}
FTP=$B/ftp/ftp
ftp_run() {  # ftp_run NAME COMMANDS...: one session of $FTP, its CPU seconds
    local name=$1
    shift
    { printf '%s\n%s\n' "$USER" "$PASS"; printf '%s\n' "$@" bye; } |
        /usr/bin/time -f '%U %S' -o "$W/$name.time" "$FTP" -v 127.0.0.1 "$PORT" >"$W/$name.log" 2>&1
    grep -q '^226 ' "$W/$name.log" || { echo "$name failed:" >&2; cat "$W/$name.log" >&2; exit 1; }
    cpu "$W/$name.time"
}
iconv_run() {  # iconv_run NAME FROM TO IN
    /usr/bin/time -f '%U %S' -o "$W/$1.time" iconv -c -f "$2" -t "$3" "$4" >"$W/$1.out" 2>/dev/null || true
    cpu "$W/$1.time"
}
declare -A T
for r in $(seq "$RUNS"); do
    T[get_jis]+="$(cd "$W" && ftp_run get_jis jis "get jis.txt got.sjis") "
    T[get_bin]+="$(cd "$W" && ftp_run get_bin binary "get jis.txt got.bin") "
    T[iconv_j2s]+="$(iconv_run iconv_j2s ISO-2022-JP-3 CP932 "$ROOT/jis.txt") "
    T[put_jis]+="$(cd "$W" && ftp_run put_jis jis "put $W/sjis.txt put.jis") "
    T[put_bin]+="$(cd "$W" && ftp_run put_bin binary "put $W/sjis.txt put.bin") "
    T[iconv_s2j]+="$(iconv_run iconv_s2j CP932 ISO-2022-JP-3 "$W/sjis.txt") "
    if [ -n "${DBCS_BASELINE:-}" ]; then
        T[get_base]+="$(cd "$W" && FTP=$DBCS_BASELINE ftp_run get_base jis "get jis.txt base.sjis") "
        T[put_base]+="$(cd "$W" && FTP=$DBCS_BASELINE ftp_run put_base jis "put $W/sjis.txt base.jis") "
    fi
done
cmp -s "$W/got.sjis" "$W/sjis.txt" && echo "jis get: the original bytes back" || echo "note: jis get differs from the original"
med() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {printf "%.3f (min %.3f, max %.3f)", a[int((NR+1)/2)], a[1], a[NR]}'; }
m() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "whole processes, CPU seconds, median of $RUNS rounds (load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "| direction | ftp converted | ftp binary | iconv | iconv / ftp converted |"
echo "|---|---|---|---|---|"
printf '| JIS -> CP932 (get) | %s | %s | %s | %.2fx |\n' "$(med "${T[get_jis]}")" "$(med "${T[get_bin]}")" "$(med "${T[iconv_j2s]}")" \
    "$(echo "$(m "${T[iconv_j2s]}") / $(m "${T[get_jis]}")" | bc -l)"
printf '| CP932 -> JIS (put) | %s | %s | %s | %.2fx |\n' "$(med "${T[put_jis]}")" "$(med "${T[put_bin]}")" "$(med "${T[iconv_s2j]}")" \
    "$(echo "$(m "${T[iconv_s2j]}") / $(m "${T[put_jis]}")" | bc -l)"
if [ -n "${DBCS_BASELINE:-}" ]; then
    cmp -s "$W/got.sjis" "$W/base.sjis" && echo "baseline get: the same bytes" || echo "note: the baseline's get differs"
    cmp -s "$ROOT/put.jis" "$ROOT/base.jis" && echo "baseline put: the same bytes" || echo "note: the baseline's put differs"
    printf '| baseline JIS -> CP932 (get) | %s | | | %.2fx |\n' "$(med "${T[get_base]}")" \
        "$(echo "$(m "${T[iconv_j2s]}") / $(m "${T[get_base]}")" | bc -l)"
    printf '| baseline CP932 -> JIS (put) | %s | | | %.2fx |\n' "$(med "${T[put_base]}")" \
        "$(echo "$(m "${T[iconv_s2j]}") / $(m "${T[put_base]}")" | bc -l)"
fi
