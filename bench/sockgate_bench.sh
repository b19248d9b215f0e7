#!/bin/sh
# Connection set-up through sockgate, in one run:
#   plain connect vs Rconnect sent direct by a rule (and the decision alone),
#   Rconnect relayed through danted,
#   curl direct vs curl --socks4 vs curl under libsockgate-preload.so and
#   under proxychains4, to the same relay and an HTTP server on 127.0.0.2,
#   sent through the relay and sent direct by a rule.
# usage: bench/sockgate_bench.sh BUILD_DIR [CURL_RUNS]   (ROUNDS=5; needs
# proxychains4, bench/needs.txt)
set -eu
build=$1 runs=${2:-100}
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
# proxychains4 on the same relay: every connection through it, and one
# with 127.0.0.2 as its local net (sent direct), as the two sockgate rows.
cat > "$work/proxychains-relay.conf" <<PC
strict_chain
quiet_mode
tcp_read_time_out 15000
tcp_connect_time_out 8000
[ProxyList]
socks4 127.0.0.1 $relay
PC
{ echo "localnet 127.0.0.2/255.255.255.255"; cat "$work/proxychains-relay.conf"; } > "$work/proxychains-direct.conf"
if ! command -v proxychains4 >/dev/null; then
  echo "proxychains4 is missing (bench/needs.txt): apt-get install proxychains4" >&2
  exit 1
fi

# One row: label then command. Each round runs every row $runs times in
# turn (interleaved, so the machine's load falls on all rows alike); the
# table gives per-fetch medians, minimum and maximum over the rounds.
rounds=${ROUNDS:-5}
rows="curl_direct curl_socks4 sockgate_relay sockgate_direct proxychains_relay proxychains_direct"
row_cmd() {
  case $1 in
  curl_direct) curl -s "$url" ;;
  curl_socks4) curl -s --socks4 "127.0.0.1:$relay" "$url" ;;
  sockgate_relay) ETC="$work/etc-relay" LD_PRELOAD="$preload" curl -s "$url" ;;
  sockgate_direct) ETC="$work/etc-direct" LD_PRELOAD="$preload" curl -s "$url" ;;
  proxychains_relay) proxychains4 -q -f "$work/proxychains-relay.conf" curl -s "$url" ;;
  proxychains_direct) proxychains4 -q -f "$work/proxychains-direct.conf" curl -s "$url" ;;
  esac
}
for row in $rows; do row_cmd "$row" > "$work/check.$row" 2>&1; grep -qx ok "$work/check.$row" ||
  { echo "$row does not fetch: $(head -3 "$work/check.$row")" >&2; exit 1; }; done
echo "== curl, one fetch per process: $rounds rounds of $runs fetches per row, load $(cut -d' ' -f1-3 /proc/loadavg)"
r=1
while [ $r -le "$rounds" ]; do
  for row in $rows; do
    start=$(date +%s%N)
    i=0
    while [ $i -lt "$runs" ]; do row_cmd "$row" >/dev/null; i=$((i + 1)); done
    end=$(date +%s%N)
    echo "$(( (end - start) / runs / 1000 ))" >> "$work/us.$row"
  done
  r=$((r + 1))
done
base=$(sort -n "$work/us.curl_direct" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
printf '%-20s %8s %8s %8s %10s\n' row median min max "+median"
for row in $rows; do
  sort -n "$work/us.$row" | awk -v row="$row" -v base="$base" '{a[NR]=$1}
    END {m=a[int((NR+1)/2)]; printf "%-20s %6d us %6d us %6d us %+8d us\n", row, m, a[1], a[NR], m-base}'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
