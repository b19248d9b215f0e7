#!/bin/sh
# Runs the resolver benchmark: starts nsd on a private loopback address,
# builds the fixture ETC directory (resolv, a 100,000-line hosts file) and
# runs the benchmark in a private mount namespace where /etc/resolv.conf
# and /etc/hosts are that fixture, so that glibc and c-ares query the same
# local server and nothing else. Needs root.
# Usage: bench/hostres_run.sh BENCH_BINARY [benchmark options]
set -eu
bin=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mktemp -d /tmp/hostres_bench.XXXXXX)
addr=127.53.250.$(( $$ % 200 + 20 ))
pid=$("$here/testing/peers/dns_nsd.sh" "$addr" "$dir/nsd")
trap 'kill $pid; rm -rf "$dir"' EXIT

mkdir -p "$dir/etc"
printf 'nameserver %s\n' "$addr" > "$dir/etc/resolv"
cp "$dir/etc/resolv" "$dir/resolv.conf"
awk 'BEGIN { for (i = 0; i < 100000; i++)
               printf "10.%d.%d.%d host%d.bench.example host%d\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256, i, i }' \
    > "$dir/etc/hosts"
cp "$dir/etc/hosts" "$dir/hosts"

ETC="$dir/etc" unshare -m sh -c '
    mount --bind "$1/resolv.conf" /etc/resolv.conf
    mount --bind "$1/hosts" /etc/hosts
    shift
    exec "$@"' sh "$dir" "$bin" "$@"
