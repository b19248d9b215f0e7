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

# Each round runs every row $runs times in turn (interleaved, so the
# machine's load falls on all rows alike). The table gives, per fetch, the
# median over the rounds of the CPU time (user + system of curl and what it
# starts; this is what a preload library adds and it does not depend on the
# load) with min and max, and of the wall time.
rounds=${ROUNDS:-5}
rows="curl_direct curl_socks4 sockgate_relay sockgate_direct proxychains_relay proxychains_direct"
# SOCKGATE_BASELINE=another libsockgate-preload.so: its two rows in the
# same rounds, for a before/after comparison in one run.
[ -n "${SOCKGATE_BASELINE:-}" ] && rows="$rows baseline_relay baseline_direct"
row_cmd() {
  case $1 in
  curl_direct) echo "curl -s '$url'" ;;
  curl_socks4) echo "curl -s --socks4 '127.0.0.1:$relay' '$url'" ;;
  sockgate_relay) echo "ETC='$work/etc-relay' LD_PRELOAD='$preload' curl -s '$url'" ;;
  sockgate_direct) echo "ETC='$work/etc-direct' LD_PRELOAD='$preload' curl -s '$url'" ;;
  proxychains_relay) echo "proxychains4 -q -f '$work/proxychains-relay.conf' curl -s '$url'" ;;
  proxychains_direct) echo "proxychains4 -q -f '$work/proxychains-direct.conf' curl -s '$url'" ;;
  baseline_relay) echo "ETC='$work/etc-relay' LD_PRELOAD='$SOCKGATE_BASELINE' curl -s '$url'" ;;
  baseline_direct) echo "ETC='$work/etc-direct' LD_PRELOAD='$SOCKGATE_BASELINE' curl -s '$url'" ;;
  esac
}
for row in $rows; do sh -c "$(row_cmd "$row")" > "$work/check.$row" 2>&1; grep -qx ok "$work/check.$row" ||
  { echo "$row does not fetch: $(head -3 "$work/check.$row")" >&2; exit 1; }; done
echo "== curl, one fetch per process: $rounds rounds of $runs fetches per row, load $(cut -d' ' -f1-3 /proc/loadavg)"
r=1
while [ $r -le "$rounds" ]; do
  for row in $rows; do
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
      sh -c "i=0; while [ \$i -lt $runs ]; do $(row_cmd "$row") >/dev/null; i=\$((i + 1)); done"
    awk -v n="$runs" '{printf "%d %d\n", ($2 + $3) * 1e6 / n, $1 * 1e6 / n}' "$work/time" >> "$work/us.$row"
  done
  r=$((r + 1))
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
base=$(cut -d' ' -f1 "$work/us.curl_direct" | median)
printf '%-20s %12s %10s %10s %12s %12s\n' row "CPU median" min max "+CPU" "wall median"
for row in $rows; do
  cpu=$(cut -d' ' -f1 "$work/us.$row" | median)
  lo=$(cut -d' ' -f1 "$work/us.$row" | sort -n | head -1)
  hi=$(cut -d' ' -f1 "$work/us.$row" | sort -n | tail -1)
  wall=$(cut -d' ' -f2 "$work/us.$row" | median)
  printf '%-20s %9d us %7d us %7d us %+9d us %9d us\n' "$row" "$cpu" "$lo" "$hi" $((cpu - base)) "$wall"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# Instructions (callgrind, all processes of the row: sh, proxychains4's
# launcher, curl), which do not depend on the machine's load: one fetch each.
if command -v valgrind >/dev/null; then
  echo "== instructions per fetch (callgrind; +: more than curl direct)"
  for row in $rows; do
    n=$(valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg.%p" \
          sh -c "$(row_cmd "$row") >/dev/null" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p' |
        awk '{s += $1} END {print s}')
    [ "$row" = curl_direct ] && base_ir=$n
    printf '%-20s %12d %+12d\n' "$row" "$n" $((n - base_ir))
  done
fi
