#!/bin/bash
# IPv6: vsftpd listening on ::1 only; login, ls, get and put with EPSV in
# passive mode and EPRT in active mode.
. "$(dirname "$0")/lib.sh"
if ! /usr/bin/python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
    ntk_skip "no IPv6 loopback"
fi
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
# The launcher's server listens on 127.0.0.1: restart it on ::1 alone.
kill "$(cat "$SRV/vsftpd.pid")"
sed -i -e 's/^listen=YES/listen=NO/' -e 's/^listen_ipv6=NO/listen_ipv6=YES/' \
    -e 's/^listen_address=.*/listen_address6=::1/' "$SRV/vsftpd.conf"
# Once the old server has let go of the port.
port_free() { ! ss -Hltn "sport = :$PORT" | grep -q .; }
settle 30 port_free || fail "the first server still holds port $PORT"
"$(command -v vsftpd || echo /usr/sbin/vsftpd)" "$SRV/vsftpd.conf" >"$SRV/vsftpd6.out" 2>&1 &
PIDS="$PIDS $!"
settle 30 answers ::1 "$PORT" || fail "vsftpd did not start on ::1"
ROOT="$SRV/root"
head -c 300000 /dev/urandom >"$ROOT/down.bin"
head -c 200000 /dev/urandom >"$SCRATCH/up.bin"
mkdir -p "$SCRATCH/w" && cd "$SCRATCH/w"
for mode in on off; do
    rm -f down.bin "$ROOT/up.bin"
    printf '%s\n%s\npassive %s\nls\nget down.bin\nput %s up.bin\nbye\n' "$USER" "$PASS" "$mode" "$SCRATCH/up.bin" |
        run_ftp "$SCRATCH/v6$mode.out" -d -v ::1 "$PORT"
    expect_line "passive $mode: connected" "$SCRATCH/v6$mode.out" "Connected to ::1."
    expect_line "passive $mode: login" "$SCRATCH/v6$mode.out" "230 Login successful."
    expect_line "passive $mode: ls" "$SCRATCH/v6$mode.out" "down.bin"
    expect_same "passive $mode: get" "$ROOT/down.bin" down.bin
    expect_same "passive $mode: put" "$SCRATCH/up.bin" "$ROOT/up.bin"
done
expect_line "EPSV in passive mode" "$SCRATCH/v6on.out" "---> EPSV"
grep -q '^---> EPRT |2|::1|[0-9]*|$' "$SCRATCH/v6off.out" && pass "EPRT in active mode" || fail "EPRT in active mode"
expect_no_line "no PASV on IPv6" "$SCRATCH/v6on.out" "---> PASV"
# A URL with an IPv6 literal.
rm -f down.bin
run_ftp "$SCRATCH/url6.out" "ftp://$USER:$PASS@[::1]:$PORT/down.bin" </dev/null
cmp -s "$ROOT/down.bin" down.bin && expect_eq "URL with [::1]" "$(cat "$SCRATCH/url6.out.rc")" 0 || fail "URL with [::1]"
finish
