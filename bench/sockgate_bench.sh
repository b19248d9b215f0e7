#!/bin/sh
# Connection set-up through sockgate, in one run:
#   plain connect vs Rconnect sent direct by a rule (and the decision alone),
#   Rconnect relayed through danted,
#   curl direct vs curl --socks4 vs curl under libsockgate-preload.so, to the
#   same relay and an HTTP server on 127.0.0.2.
# usage: bench/sockgate_bench.sh BUILD_DIR [CURL_RUNS]
set -eu
build=$1 runs=${2:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
bench=$(find "$build" -name sockgate_connect_bench -type f | head -1)
preload=$(find "$build" -name libsockgate-preload.so -type f | head -1)
work=$(mktemp -d /tmp/sockgate-bench-XXXXXX)
chmod 755 "$work"
pids=""
cleanup() { for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

set -- $(python3 "$here/testing/peers/dante.py" "$work"); relay=$1; pids="$pids $2"
mkdir "$work/www"; echo ok > "$work/www/index.html"
http=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.2",0));print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.2 --directory "$work/www" "$http" >/dev/null 2>&1 &
pids="$pids $!"
sleep 0.5

# A rules file of typical size: a few direct nets, the rule that matches,
# then the relay default.
for d in direct relay; do
  mkdir "$work/etc-$d"
  printf '127.0.0.1 localhost\n' > "$work/etc-$d/hosts"
  printf 'socks %s/tcp\n' "$relay" > "$work/etc-$d/services"
done
cat > "$work/etc-direct/socks.cfg" <<CFG
# local networks
direct 10.0.0.0 255.0.0.0
direct 172.16.0.0 255.240.0.0
direct 192.168.0.0 255.255.0.0
deny 0.0.0.0 0.0.0.0 eq 23
direct 127.0.0.2 255.255.255.255
sockd @=127.0.0.1 0.0.0.0 0.0.0.0
CFG
grep -v '^direct 127.0.0.2' "$work/etc-direct/socks.cfg" > "$work/etc-relay/socks.cfg"

export HOSTNAME=localhost USER=bench
export SG_ETC_DIRECT="$work/etc-direct" SG_ETC_RELAY="$work/etc-relay" ETC="$work/etc-direct"
echo "== connection set-up (Google Benchmark)"
"$bench" --benchmark_min_time=1

url="http://127.0.0.2:$http/"
timed() {   # label, command...: mean milliseconds per run over $runs runs
  label=$1; shift
  start=$(date +%s%N)
  i=0
  while [ $i -lt "$runs" ]; do "$@" >/dev/null; i=$((i + 1)); done
  end=$(date +%s%N)
  echo "$label: $(( (end - start) / runs / 1000 )) us per fetch ($runs fetches)"
}
echo "== curl, one fetch per process"
timed "curl direct          " curl -s "$url"
timed "curl --socks4        " curl -s --socks4 "127.0.0.1:$relay" "$url"
timed "curl + sockgate relay " env ETC="$work/etc-relay" LD_PRELOAD="$preload" curl -s "$url"
timed "curl + sockgate direct" env ETC="$work/etc-direct" LD_PRELOAD="$preload" curl -s "$url"
