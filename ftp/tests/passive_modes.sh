#!/bin/bash
# Passive and active data connections against real servers: vsftpd that
# allows only one of them, pyftpdlib (EPSV), and passive mode through a
# SOCKS relay (danted), where data connections go by CONNECT.
. "$(dirname "$0")/lib.sh"
cd "$SCRATCH"
head -c $((1 << 20)) /dev/urandom >up.bin
mkdir -p a b
echo one >a/m1.c
echo two >a/m2.c

# session OUT [ftp options] -- the same file work in every mode
session() {
    local out=$1 port=$2 user=$3 pass=$4
    shift 4
    rm -rf "$SCRATCH/got" && mkdir -p "$SCRATCH/got"
    (cd "$SCRATCH/got" && {
        printf '%s\n%s\n' "$user" "$pass"
        printf '%s\n' "$@" prompt "put $SCRATCH/up.bin up.bin" "get up.bin down.bin" "ls" "lcd $SCRATCH/a" "mput *.c" \
            "lcd $SCRATCH/got" "mget m1.c m2.c" bye
    } | run_ftp "$out" -d -v 127.0.0.1 "$port")
}
works() {  # works WHAT OUT ROOT
    expect_same "$1: put" up.bin "$3/up.bin"
    expect_same "$1: get" up.bin got/down.bin
    expect_text "$1: ls" "$2" "up.bin"
    [ -f "$3/m1.c" ] && [ -f "$3/m2.c" ] && pass "$1: mput" || fail "$1: mput"
    [ "$(cat got/m1.c 2>/dev/null)$(cat got/m2.c 2>/dev/null)" = onetwo ] && pass "$1: mget" || fail "$1: mget"
}
expect_text() {
    if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1: no '$3' in $2"; sed 's/^/    | /' "$2" | head -60; fi
}
vsftpd_with() {  # vsftpd_with DIR EXTRA -> VPORT VUSER VPASS
    read -r VPORT VUSER VPASS < <(VSFTPD_EXTRA="$2" "$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SCRATCH/$1") ||
        { echo "no vsftpd"; exit 1; }
    PIDS="$PIDS $(cat "$SCRATCH/$1/vsftpd.pid")"
}

if command -v vsftpd >/dev/null || [ -x /usr/sbin/vsftpd ]; then
    # --- passive only, the usual server behind NAT ----------------------------
    vsftpd_with pasvonly "$(printf 'pasv_enable=YES\nport_enable=NO')"
    session "$SCRATCH/p1.out" "$VPORT" "$VUSER" "$VPASS"
    works "passive-only server, default mode" "$SCRATCH/p1.out" "$SCRATCH/pasvonly/root"
    expect_text "EPSV used" "$SCRATCH/p1.out" "---> EPSV"
    expect_no_line "no PORT needed" "$SCRATCH/p1.out" "---> PORT"
    rm -f "$SCRATCH/pasvonly/root/up.bin"
    session "$SCRATCH/p2.out" "$VPORT" "$VUSER" "$VPASS" "passive off"
    expect_line "passive off" "$SCRATCH/p2.out" "Passive mode off."
    expect_line "active refused clearly" "$SCRATCH/p2.out" "550 Permission denied."
    [ ! -e "$SCRATCH/pasvonly/root/up.bin" ] && pass "nothing stored in the wrong mode" || fail "nothing stored in the wrong mode"
    # Without EPSV the same server is reached by PASV.
    session "$SCRATCH/p3.out" "$VPORT" "$VUSER" "$VPASS" epsv4
    expect_line "epsv4 off" "$SCRATCH/p3.out" "EPSV/EPRT on IPv4 off."
    expect_no_line "no EPSV" "$SCRATCH/p3.out" "---> EPSV"
    expect_text "PASV used" "$SCRATCH/p3.out" "227 Entering Passive Mode (127,0,0,1,"
    expect_same "get by PASV" up.bin got/down.bin

    # --- active only: auto falls back to PORT, "on" says so ---------------------
    vsftpd_with portonly "$(printf 'pasv_enable=NO\nport_enable=YES')"
    session "$SCRATCH/a1.out" "$VPORT" "$VUSER" "$VPASS"
    works "active-only server, auto mode" "$SCRATCH/a1.out" "$SCRATCH/portonly/root"
    expect_text "PORT after the refusals" "$SCRATCH/a1.out" "---> PORT 127,0,0,1,"
    rm -f "$SCRATCH/portonly/root/up.bin"
    session "$SCRATCH/a2.out" "$VPORT" "$VUSER" "$VPASS" "passive on"
    expect_line "passive on refused clearly" "$SCRATCH/a2.out" "Passive mode refused."
    [ ! -e "$SCRATCH/portonly/root/up.bin" ] && pass "nothing stored when passive is refused" || fail "nothing stored when passive is refused"
    session "$SCRATCH/a3.out" "$VPORT" "$VUSER" "$VPASS" "passive off"
    expect_same "passive off: active get" up.bin got/down.bin
    expect_no_line "passive off: no PASV" "$SCRATCH/a3.out" "---> PASV"
else
    ntk_skip_part "vsftpd not installed"
fi

# --- pyftpdlib, passive only: EPSV ------------------------------------------------------------
if /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
    mkdir -p "$SCRATCH/py"
    # Passive only: works by EPSV, and refuses active mode clearly.
    /usr/bin/python3 "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$SCRATCH/py" "$SCRATCH/py.port" passive-only >"$SCRATCH/py.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 1200); do [ -f "$SCRATCH/py.port" ] && break; sleep 0.05; done
    session "$SCRATCH/py.out" "$(cat "$SCRATCH/py.port")" user pw
    works "pyftpdlib passive only, EPSV" "$SCRATCH/py.out" "$SCRATCH/py"
    expect_text "229 reply used" "$SCRATCH/py.out" "229 Entering extended passive mode (|||"
    rm -f "$SCRATCH/py/up.bin"
    session "$SCRATCH/py2.out" "$(cat "$SCRATCH/py.port")" user pw "passive off"
    expect_line "pyftpdlib: active refused clearly" "$SCRATCH/py2.out" "500 Active mode is disabled."
    [ ! -e "$SCRATCH/py/up.bin" ] && pass "pyftpdlib: nothing stored in the wrong mode" || fail "pyftpdlib: nothing stored in the wrong mode"
    # A 227 that is not six numbers: auto mode goes on with PORT, as after a
    # refused PASV; "passive on" stops with the scan failure.
    mkdir -p "$SCRATCH/bp"
    /usr/bin/python3 "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$SCRATCH/bp" "$SCRATCH/bp.port" pasv-300 >"$SCRATCH/bp.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 1200); do [ -f "$SCRATCH/bp.port" ] && break; sleep 0.05; done
    session "$SCRATCH/bp.out" "$(cat "$SCRATCH/bp.port")" user pw "epsv4"
    works "malformed 227, auto mode: PORT" "$SCRATCH/bp.out" "$SCRATCH/bp"
    expect_text "malformed 227 seen" "$SCRATCH/bp.out" "227 Entering Passive Mode (127,0,0,1,300,15)."
    expect_text "then PORT" "$SCRATCH/bp.out" "---> PORT 127,0,0,1,"
    expect_no_line "no scan failure in auto mode" "$SCRATCH/bp.out" "Passive mode address scan failure."
    rm -f "$SCRATCH/bp/up.bin"
    session "$SCRATCH/bp2.out" "$(cat "$SCRATCH/bp.port")" user pw "epsv4" "passive on"
    expect_line "malformed 227, passive on: scan failure" "$SCRATCH/bp2.out" "Passive mode address scan failure."
    [ ! -e "$SCRATCH/bp/up.bin" ] && pass "passive on: nothing stored" || fail "passive on: nothing stored"
    # Seven numbers are no address either (RFC 959 gives six).
    mkdir -p "$SCRATCH/b7"
    /usr/bin/python3 "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$SCRATCH/b7" "$SCRATCH/b7.port" bad-pasv >"$SCRATCH/b7.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 1200); do [ -f "$SCRATCH/b7.port" ] && break; sleep 0.05; done
    session "$SCRATCH/b7.out" "$(cat "$SCRATCH/b7.port")" user pw "epsv4"
    works "227 with seven numbers, auto mode: PORT" "$SCRATCH/b7.out" "$SCRATCH/b7"
    expect_text "seven numbers seen" "$SCRATCH/b7.out" "227 Entering Passive Mode (127,0,0,1,4,15,9)."
    expect_no_line "seven numbers: no scan failure in auto mode" "$SCRATCH/b7.out" "Passive mode address scan failure."
    rm -f "$SCRATCH/b7/up.bin"
    session "$SCRATCH/b72.out" "$(cat "$SCRATCH/b7.port")" user pw "epsv4" "passive on"
    expect_line "seven numbers, passive on: scan failure" "$SCRATCH/b72.out" "Passive mode address scan failure."
    [ ! -e "$SCRATCH/b7/up.bin" ] && pass "seven numbers: nothing stored" || fail "seven numbers: nothing stored"
fi

# --- through a SOCKS relay: passive data connections by CONNECT ----------------
if [ -x /usr/sbin/danted ] && { command -v vsftpd >/dev/null || [ -x /usr/sbin/vsftpd ]; }; then
    # Connections to 127.0.0.1 never go through a relay: the server moves to
    # 127.0.0.2.
    vsftpd_with relayed "$(printf 'pasv_enable=YES\nport_enable=NO\npasv_address=127.0.0.2')"
    kill "$(cat "$SCRATCH/relayed/vsftpd.pid")"
    sed -i 's/^listen_address=.*/listen_address=127.0.0.2/' "$SCRATCH/relayed/vsftpd.conf"
    # Once the old server has let go of the port.
    port_free() { ! ss -Hltn "sport = :$VPORT" | grep -q .; }
    settle 30 port_free || fail "the first server still holds port $VPORT"
    "$(command -v vsftpd || echo /usr/sbin/vsftpd)" "$SCRATCH/relayed/vsftpd.conf" >"$SCRATCH/relayed/vsftpd.out" 2>&1 &
    PIDS="$PIDS $!"
    settle 30 answers 127.0.0.2 "$VPORT" || fail "the relayed vsftpd did not start"
    mkdir -p "$SCRATCH/d" && chmod 755 "$SCRATCH/d"
    read -r RPORT RPID < <(/usr/bin/python3 "$SRC_DIR/testing/peers/dante.py" "$SCRATCH/d")
    PIDS="$PIDS $RPID"
    mkdir -p "$SCRATCH/etc2"
    printf 'ftp 21/tcp\nsocks %s/tcp\n' "$RPORT" >"$SCRATCH/etc2/services"
    printf 'sockd @=127.0.0.1 0.0.0.0 0.0.0.0\n' >"$SCRATCH/etc2/socks.cfg"
    rm -rf got && mkdir got
    (cd got && printf 'open 127.0.0.2 %s\nuser %s %s\nbinary\nput %s up.bin\nget up.bin down.bin\nls\nquit\n' \
        "$VPORT" "$VUSER" "$VPASS" "$SCRATCH/up.bin" |
        ETC="$SCRATCH/etc2" USER=tester timeout 60 "$FTP_BIN" -i -n -v >"$SCRATCH/relay.out" 2>&1)
    expect_same "relayed passive put" up.bin "$SCRATCH/relayed/root/up.bin"
    expect_same "relayed passive get" up.bin got/down.bin
    log="$SCRATCH/d/danted.log"
    # The relay logs a connection after it ends.
    connects_logged() { [ "$(grep -c 'tcp/connect' "$log")" -ge 4 ]; }
    settle 30 connects_logged
    n=$(grep 'tcp/connect' "$log" | grep -c '127.0.0.2')
    [ "$n" -ge 4 ] && pass "control and three data connections by CONNECT ($n)" || fail "CONNECT count $n"
    [ "$(grep -c 'tcp/bind' "$log")" -eq 0 ] && pass "no BIND in passive mode" || fail "no BIND in passive mode"
else
    ntk_skip_part "relay (danted or vsftpd missing)"
fi
finish
