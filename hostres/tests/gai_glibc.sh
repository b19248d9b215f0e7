#!/bin/sh
# GETADDRINFO of the installed library against the C library's getaddrinfo
# on one configuration: the same hosts file, name server (nsd on loopback)
# and search list, DNS asked before the hosts file as the library does.
# Both run in a private network and mount namespace: the system's files
# are replaced there only, and the host's routes do not decide the order.
# The table runs three times: loopback only, then with an IPv4 address,
# then with a global IPv6 address too (RFC 6724 rule 1 and AI_ADDRCONFIG);
# the addresses go on lo, since a container may have no dummy links.
# usage: gai_glibc.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1 src=$2
[ "$(id -u)" = 0 ] || { echo "FAIL: needs root (namespaces, port 53)"; exit 1; }
work=$(mktemp -d /tmp/hostres-gai-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
unset LOCALDOMAIN HOSTALIASES RES_OPTIONS 2>/dev/null || true

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cflags=$(pkg-config --cflags hostres) libs=$(pkg-config --libs hostres)
cc -std=c99 -Wall -Wextra -Werror $cflags -I"$src/hostres/tests" "$src/hostres/tests/gai_compare_hostres.c" \
    "$src/hostres/tests/gai_compare_glibc.c" -o "$work/compare" $libs -Wl,-rpath,"$prefix/lib" || fail "building the comparison"

etc=$work/etc
mkdir -p "$etc"
# No ::1 line: for an IPv4 question the C library reads ::1 as 127.0.0.1
# (a second copy of localhost's address), a quirk of its own.
cat > "$etc/hosts" <<HOSTS
127.0.0.1 localhost
2001:db8::7 ip6-host
192.0.2.5 hostsdual
2001:db8::5 hostsdual
192.0.2.6 hostsv4
10.0.0.9 hostsmulti
10.0.0.8 hostsmulti
HOSTS
server=127.77.0.1
printf 'nameserver %s\nsearch test.example\n' "$server" > "$etc/resolv"
cp /etc/services "$etc/services"
printf 'hosts: dns files\nservices: files\n' > "$etc/nsswitch.conf"
: > "$etc/gai.conf"

unshare --mount --net sh -eu -c '
    etc=$1 src=$2 work=$3 server=$4
    ip link set lo up
    pid=$("$src/testing/peers/dns_nsd.sh" "$server" "$work/nsd")
    trap "kill $pid" EXIT
    mount --bind "$etc/hosts" /etc/hosts
    mount --bind "$etc/resolv" /etc/resolv.conf
    mount --bind "$etc/nsswitch.conf" /etc/nsswitch.conf
    [ -e /etc/gai.conf ] && mount --bind "$etc/gai.conf" /etc/gai.conf
    export ETC=$etc
    status=0
    echo "== loopback only"
    "$work/compare" || status=1
    ip addr add 192.0.2.50/24 dev lo
    echo "== with 192.0.2.50/24"
    "$work/compare" || status=1
    # Outside the /64 of the zone'"'"'s 2001:db8::4 and ::44: inside it, the
    # C library still orders them by the bits past the source'"'"'s prefix
    # (RFC 3484), where RFC 6724 section 2.2 stops at its length.
    ip addr add 2001:db8:1::50/64 dev lo nodad
    echo "== with 2001:db8:1::50/64 as well"
    "$work/compare" || status=1
    exit $status
' sh "$etc" "$src" "$work" "$server"
