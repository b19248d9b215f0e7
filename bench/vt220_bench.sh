#!/bin/sh
# Generates the three 64 MiB streams into a private temp dir with the shared
# generator, and the Japanese/Chinese UTF-8 one with testing/gen_cjk_text.py
# (python3, unicode-data), and runs the throughput benchmark of every row
# on them.
# Usage: vt220_bench.sh BENCH_BINARY [MiB [ROUNDS]]
set -eu
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mib=${2:-64}
here=$(cd "$(dirname "$0")" && pwd)
gen=""
for d in "${NTKIT_SHARED_DIR:-}" "$here/../../shared" "/work/shared"; do
  if [ -n "$d" ] && [ -f "$d/bench/gen_streams.py" ]; then gen="$d/bench/gen_streams.py"; break; fi
done
[ -n "$gen" ] || { echo "gen_streams.py not found (set NTKIT_SHARED_DIR)" >&2; exit 2; }
tmp=$(mktemp -d /tmp/vt220_bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
(cd "$(dirname "$gen")" && python3 "$gen" "$tmp" "$mib")
python3 "$here/../testing/gen_cjk_text.py" $((mib << 20)) > "$tmp/cjk.bin"
"$bin" "$tmp" "${3:-3}"
