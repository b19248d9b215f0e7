#!/bin/sh
# Hosts-file sweep: for each size (default 1000 10000 100000 lines) writes
# a hosts file, binds it over /etc/hosts and "hosts: files" over
# /etc/nsswitch.conf in a private mount namespace, so that glibc and
# libhostres read the same file, and runs the sweep benchmark. Needs root.
# Usage: bench/hostres_hosts_run.sh BENCH_BINARY [benchmark options]
#        (HOSTS_SIZES="1000 10000" to choose the sizes)
set -eu
bin=$(realpath "$1")
shift
dir=$(mktemp -d /tmp/hostres_hosts_bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
printf 'hosts: files\n' > "$dir/nsswitch.conf"
for n in ${HOSTS_SIZES:-1000 10000 100000}; do
    mkdir -p "$dir/etc$n"
    awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++)
               printf "10.%d.%d.%d host%d.bench.example host%d\n", int(i / 65536) % 256, int(i / 256) % 256, i % 256, i, i }' \
        > "$dir/etc$n/hosts"
    # A file changed within the last second is never indexed; a hosts file
    # in use is older than that.
    touch -d '1 minute ago' "$dir/etc$n/hosts"
    echo "== $n lines"
    HOSTS_LINES=$n ETC="$dir/etc$n" unshare -m sh -c '
        mount --bind "$1/hosts" /etc/hosts
        mount --bind "$2/nsswitch.conf" /etc/nsswitch.conf
        shift 2
        exec "$@"' sh "$dir/etc$n" "$dir" "$bin" "$@"
done
