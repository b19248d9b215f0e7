#!/bin/bash
# Every way of logging in leaves the client in the type the server has:
# SYST decides after each login, on either connection. A file with CR LF
# pairs and bare LFs goes up and comes back through each path, against
# vsftpd and proftpd, and is compared by sha256; so is a server-to-server
# copy between the two without a "proxy binary".
. "$(dirname "$0")/lib.sh"
V="$SCRATCH/vs"
P="$SCRATCH/pro"
read -r VPORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$V") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$V/vsftpd.pid")"
read -r PPORT _ _ < <("$SRC_DIR/testing/peers/proftpd_ftp.sh" "$P") || { echo "no proftpd"; exit 1; }
PIDS="$PIDS $(cat "$P/proftpd.pid")"
WORK="$SCRATCH/work"
mkdir -p "$WORK"
cd "$WORK"
# 3,000,000 bytes in which ASCII type would change every CR LF and LF.
head -c 3000000 /dev/urandom >orig.bin
WANT=$(sha orig.bin)

# round_trip NAME SERVER-ROOT OUTPUT: the put and the get of one path.
round_trip() {
    local got
    got=$(sha "$2/$1.bin" 2>/dev/null)
    expect_eq "$1: stored as sent" "$got" "$WANT"
    got=$(sha "$1.back" 2>/dev/null)
    expect_eq "$1: came back whole" "$got" "$WANT"
    expect_line "$1: status shows binary" "$3" "Mode: stream; Type: binary; Form: non-print; Structure: file"
    expect_no_line "$1: status never claims a type the server lacks" "$3" "Mode: stream; Type: ascii; Form: non-print; Structure: file"
}

# proxy_trip NAME SERVER-ROOT OUTPUT: a copy to NAME.bin and one back to
# NAME2.bin, both on the server.
proxy_trip() {
    expect_eq "$1: copied to the proxy side" "$(sha "$2/$1.bin" 2>/dev/null)" "$WANT"
    expect_eq "$1: copied back" "$(sha "$2/${1}2.bin" 2>/dev/null)" "$WANT"
    expect_line "$1: proxy status shows binary" "$3" "Mode: stream; Type: binary; Form: non-print; Structure: file"
    expect_no_line "$1: status never claims a type the server lacks" "$3" "Mode: stream; Type: ascii; Form: non-print; Structure: file"
}

for srv in vs pro; do
    if [ $srv = vs ]; then PORT=$VPORT ROOT="$V/root"; else PORT=$PPORT ROOT="$P/root"; fi
    login() { printf '%s\n%s\n' "$USER" "$PASS"; }
    # The automatic login of the command line.
    { login; echo status; echo "put orig.bin auto.bin"; echo "get auto.bin auto.back"; echo bye; } |
        run_ftp "$SCRATCH/$srv.auto" -v 127.0.0.1 "$PORT"
    round_trip auto "$ROOT" "$SCRATCH/$srv.auto"
    # -n and the user command.
    { echo "user $USER $PASS"; echo status; echo "put orig.bin user.bin"; echo "get user.bin user.back"; echo bye; } |
        run_ftp "$SCRATCH/$srv.user" -v -n 127.0.0.1 "$PORT"
    round_trip user "$ROOT" "$SCRATCH/$srv.user"
    # open after close: the new connection starts in ASCII, whatever the
    # last one was left in.
    { login; echo binary; echo close; echo "open 127.0.0.1 $PORT"; login; echo status
      echo "put orig.bin reopen.bin"; echo "get reopen.bin reopen.back"; echo bye; } |
        run_ftp "$SCRATCH/$srv.reopen" -v 127.0.0.1 "$PORT"
    round_trip reopen "$ROOT" "$SCRATCH/$srv.reopen"
    # ... and after ascii, close, open and a netrc login.
    printf 'machine 127.0.0.1 login %s password %s\n' "$USER" "$PASS" >"$SCRATCH/netrc"
    chmod 600 "$SCRATCH/netrc"
    { echo ascii; echo close; echo "open 127.0.0.1 $PORT"; echo status
      echo "put orig.bin netrc.bin"; echo "get netrc.bin netrc.back"; echo bye; } |
        NETRC="$SCRATCH/netrc" run_ftp "$SCRATCH/$srv.netrc" -v 127.0.0.1 "$PORT"
    round_trip netrc "$ROOT" "$SCRATCH/$srv.netrc"
    rm -f "$SCRATCH/netrc"
    # A URL: the file is fetched after the URL's login.
    cp orig.bin "$ROOT/url.bin"
    chown "$USER" "$ROOT/url.bin"
    (mkdir -p url && cd url && run_ftp "$SCRATCH/$srv.url" "ftp://$USER:$PASS@127.0.0.1:$PORT/url.bin" </dev/null)
    expect_eq "url: came back whole" "$(sha url/url.bin 2>/dev/null)" "$WANT"
    rm -rf url
    # The proxy side: proxy open (its own login) and proxy user after -n.
    # Both sides are this server: the copies go from its root to its root.
    cp orig.bin "$ROOT/src.bin"
    chown "$USER" "$ROOT/src.bin"
    { login; echo "proxy open 127.0.0.1 $PORT"; login; echo "proxy status"
      echo "proxy get src.bin popen.bin"; echo "proxy put popen.bin popen2.bin"; echo bye; } |
        run_ftp "$SCRATCH/$srv.popen" -v 127.0.0.1 "$PORT"
    proxy_trip popen "$ROOT" "$SCRATCH/$srv.popen"
    { echo "user $USER $PASS"; echo "proxy open 127.0.0.1 $PORT"; echo "proxy user $USER $PASS"; echo "proxy status"
      echo "proxy get src.bin puser.bin"; echo "proxy put puser.bin puser2.bin"; echo bye; } |
        run_ftp "$SCRATCH/$srv.puser" -v -n 127.0.0.1 "$PORT"
    proxy_trip puser "$ROOT" "$SCRATCH/$srv.puser"
    rm -f ./*.back
done

# A copy from proftpd (primary) to vsftpd (the proxy side, passive) and
# back, with neither side told a type: both are binary after their logins.
cp orig.bin "$P/root/copy.bin"
chown "$USER" "$P/root/copy.bin"
{ printf '%s\n%s\n' "$USER" "$PASS"; echo "proxy open 127.0.0.1 $VPORT"; printf '%s\n%s\n' "$USER" "$PASS"
  echo "proxy get copy.bin copied.bin"; echo "proxy put copied.bin again.bin"; echo status; echo "proxy status"; echo bye; } |
    run_ftp "$SCRATCH/copy" -v 127.0.0.1 "$PPORT"
expect_eq "proxy copy: proftpd to vsftpd" "$(sha "$V/root/copied.bin" 2>/dev/null)" "$WANT"
expect_eq "proxy copy: vsftpd to proftpd" "$(sha "$P/root/again.bin" 2>/dev/null)" "$WANT"
n=$(grep -cx "Mode: stream; Type: binary; Form: non-print; Structure: file" "$SCRATCH/copy")
expect_eq "status on both sides shows binary" "$n" 2

# Each side's status shows its own type: primary ascii, proxy side binary.
{ printf '%s\n%s\n' "$USER" "$PASS"; echo ascii; echo "proxy open 127.0.0.1 $VPORT"; printf '%s\n%s\n' "$USER" "$PASS"
  echo status; echo "proxy status"; echo "proxy ascii"; echo "proxy status"; echo bye; } |
    run_ftp "$SCRATCH/sides" -v 127.0.0.1 "$PPORT"
grep -x 'Mode: stream; Type: [a-z]*; Form: non-print; Structure: file' "$SCRATCH/sides" | cut -d' ' -f4 | tr -d ';' | tr '\n' ' ' >"$SCRATCH/sides.types"
expect_eq "status per side" "$(cat "$SCRATCH/sides.types")" "ascii binary ascii "
finish
