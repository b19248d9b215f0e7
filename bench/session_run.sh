#!/usr/bin/env bash
# Builds the receive-path benchmark (preset bench) and runs it on the 64 MiB
# plain-text stream of /work/shared/bench/gen_streams.py (or the shared
# folder beside the tree), printing bytes per second.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build build/bench --target bench_session_receive >/dev/null
gen=""
for d in /work/shared/bench ../shared/bench; do [ -f "$d/gen_streams.py" ] && gen="$d/gen_streams.py" && break; done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$gen" ]; then
  python3 "$gen" "$tmp" 64 >/dev/null
  export SESSION_BENCH_STREAM="$tmp/plain.bin"
fi
exec build/bench/bench/bench_session_receive "$@"
