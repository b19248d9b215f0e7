#!/bin/sh
# Start a private proftpd on 127.0.0.1 for the ftp client's tests.
#   proftpd_ftp.sh DIR     -> serves DIR/root as the test user's directory,
#                             prints "PORT USER PASSWORD", runs in the
#                             background, pid in DIR/proftpd.pid
# proftpd conflicts with vsftpd as a Debian package, so scripts/install-deps
# unpacks it under /opt/ntkit-peers/proftpd-core (PROFTPD overrides).
# The test user is the local account vsftpd_ftp.sh uses. PROFTPD_EXTRA:
# further configuration lines (mod_tls, say).
set -eu
dir=$1
user=${FTP_TEST_USER:-ftptest}
pass=${FTP_TEST_PASSWORD:-ftptest-pw}
proftpd=${PROFTPD:-/opt/ntkit-peers/proftpd-core/usr/sbin/proftpd}
[ -x "$proftpd" ] || { echo "no proftpd at $proftpd (run scripts/install-deps)" >&2; exit 1; }
mkdir -p "$dir/root"
. "$(dirname "$0")/ftp_test_user.sh"
# A port that was free when asked may be taken before the server binds it
# (another test asks too): a server that ends before it answers is started
# again on another port.
running() {  # running PID: alive and not a zombie
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || true
    [ -n "$state" ] && [ "$state" != Z ]
}
for attempt in 1 2 3 4 5; do
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')


cat >"$dir/proftpd.conf" <<CONF
ServerType standalone
ServerName "ntkit test"
DefaultAddress 127.0.0.1
SocketBindTight on
Port $port
UseIPv6 off
User $(id -un)
Group $(id -gn)
PidFile $dir/proftpd.ownpid
ScoreboardFile $dir/proftpd.scoreboard
DelayTable none
WtmpLog off
UseReverseDNS off
RequireValidShell off
AuthOrder mod_auth_unix.c
AuthPAM off
DefaultRoot $dir/root
DefaultChdir /
Umask 022
AllowOverwrite on
AllowStoreRestart on
AllowForeignAddress on
TransferLog $dir/xferlog
ExtendedLog $dir/commands.log ALL
SystemLog $dir/proftpd.log
MaxInstances 30
TimeoutIdle 120
<Directory />
  AllowOverwrite on
</Directory>
${PROFTPD_EXTRA:-}
CONF
"$proftpd" -n -q -c "$dir/proftpd.conf" >"$dir/proftpd.out" 2>&1 &
echo $! >"$dir/proftpd.pid.shell"
for i in $(seq 1 600); do
    running "$(cat "$dir/proftpd.pid.shell")" || break
    if python3 -c "import socket,sys; s=socket.create_connection(('127.0.0.1',$port),1); sys.exit(0 if s.recv(3)==b'220' else 1)" 2>/dev/null &&
        ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$(cat "$dir/proftpd.pid.shell"),"; then
        # proftpd -n stays in the foreground: its pid is the shell's child.
        cp "$dir/proftpd.pid.shell" "$dir/proftpd.pid"
        echo "$port $user $pass"
        exit 0
    fi
    sleep 0.1
done
running "$(cat "$dir/proftpd.pid.shell")" && break
done
echo "proftpd did not start" >&2
cat "$dir/proftpd.out" "$dir/proftpd.log" >&2 2>/dev/null
exit 1
