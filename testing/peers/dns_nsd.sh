#!/bin/sh
# Starts a private nsd (authoritative DNS server) on ADDR port 53, UDP and
# TCP, serving the test zones test.example, 10.in-addr.arpa and
# 8.b.d.0.1.0.0.2.ip6.arpa (2001:db8::/32). Its
# configuration, zones, pid and log files live in DIR. Prints the server's
# pid once it answers; the caller ends it with kill.
# Usage: dns_nsd.sh ADDR DIR
set -eu
addr=$1
dir=$2
mkdir -p "$dir"

big=""
i=1
while [ $i -le 40 ]; do
    big="${big}big A 10.40.0.$i
"
    i=$((i + 1))
done

cat > "$dir/test.example.zone" <<ZONE
\$ORIGIN test.example.
\$TTL 300
@ SOA ns hostmaster 1 3600 600 86400 300
@ NS ns
ns A $addr
single A 10.1.0.1
multi A 10.2.0.1
multi A 10.2.0.2
multi A 10.2.0.3
alias CNAME alias2
alias2 CNAME multi
nodata TXT "no address here"
web.sub A 10.3.0.1
v6only AAAA 2001:db8::6
dual A 10.4.0.1
dual AAAA 2001:db8::4
dual AAAA 2001:db8::44
cname6 CNAME v6only
${big}
ZONE

cat > "$dir/reverse.zone" <<ZONE
\$ORIGIN 10.in-addr.arpa.
\$TTL 300
@ SOA ns.test.example. hostmaster.test.example. 1 3600 600 86400 300
@ NS ns.test.example.
1.0.1 PTR single.test.example.
1.0.3 PTR web.sub.test.example.
ZONE

cat > "$dir/reverse6.zone" <<ZONE
\$ORIGIN 8.b.d.0.1.0.0.2.ip6.arpa.
\$TTL 300
@ SOA ns.test.example. hostmaster.test.example. 1 3600 600 86400 300
@ NS ns.test.example.
6.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0 PTR v6only.test.example.
ZONE

cat > "$dir/nsd.conf" <<CONF
server:
    ip-address: $addr
    port: 53
    do-ip6: no
    username: ""
    chroot: ""
    zonesdir: "$dir"
    database: ""
    zonelistfile: "$dir/zone.list"
    xfrdfile: "$dir/xfrd.state"
    xfrdir: "$dir"
    pidfile: "$dir/nsd.pid"
    logfile: "$dir/nsd.log"
    server-count: 1
    tcp-count: 16
    verbosity: 1
    hide-version: yes
    rrl-ratelimit: 0
    rrl-whitelist-ratelimit: 0
remote-control:
    control-enable: no
zone:
    name: test.example
    zonefile: test.example.zone
zone:
    name: 10.in-addr.arpa
    zonefile: reverse.zone
zone:
    name: 8.b.d.0.1.0.0.2.ip6.arpa
    zonefile: reverse6.zone
CONF

nsd -d -c "$dir/nsd.conf" >>"$dir/nsd.log" 2>&1 &
pid=$!

# Wait until it answers a query for single.test.example.
i=0
while [ $i -lt 100 ]; do
    if /usr/bin/python3 - "$addr" <<'PY' 2>/dev/null
import socket, sys
q = bytes.fromhex("abcd01000001000000000000") + b"\x06single\x04test\x07example\x00\x00\x01\x00\x01"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.2)
s.sendto(q, (sys.argv[1], 53))
sys.exit(0 if s.recv(512)[:2] == b"\xab\xcd" else 1)
PY
    then
        echo "$pid"
        exit 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
        cat "$dir/nsd.log" >&2
        exit 1
    fi
    i=$((i + 1))
done
kill "$pid"
exit 1
