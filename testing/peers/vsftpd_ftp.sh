#!/bin/sh
# Start a private vsftpd on 127.0.0.1 for the ftp client's tests.
#   vsftpd_ftp.sh DIR     -> serves DIR/root as the test user's directory,
#                            prints "PORT USER PASSWORD", runs in the background,
#                            pid in DIR/vsftpd.pid
# VSFTPD_EXTRA: further configuration lines (a rate limit, say).
# The test user is a local account (created once, shared by parallel runs);
# its password comes from FTP_TEST_PASSWORD, else a fixed test value.
set -eu
dir=$1
user=${FTP_TEST_USER:-ftptest}
pass=${FTP_TEST_PASSWORD:-ftptest-pw}
vsftpd=$(command -v vsftpd || echo /usr/sbin/vsftpd)
mkdir -p "$dir/root" "$dir/empty"
. "$(dirname "$0")/ftp_test_user.sh"
# A port that was free when asked may be taken before the server binds it
# (another test asks too): a server that ends before it answers is started
# again on another port.
running() {  # running PID: alive and not a zombie
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || true
    [ -n "$state" ] && [ "$state" != Z ]
}
for attempt in 1 2 3 4 5; do
# A free port on loopback: bind 0 and take what the kernel gives.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$dir/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$dir/root
ascii_upload_enable=YES
ascii_download_enable=YES
pasv_enable=YES
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
secure_chroot_dir=$dir/empty
userlist_enable=NO
pam_service_name=vsftpd
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$dir/vsftpd.log
dual_log_enable=NO
syslog_enable=NO
use_localtime=NO
delay_failed_login=0
delay_successful_login=0
max_login_fails=10
${VSFTPD_EXTRA:-}
CONF
"$vsftpd" "$dir/vsftpd.conf" >"$dir/vsftpd.out" 2>&1 &
echo $! >"$dir/vsftpd.pid"
# Wait until it answers (with implicit TLS the greeting is encrypted: a
# connection that is accepted is enough).
greeting=220
case "${VSFTPD_EXTRA:-}" in *implicit_ssl=YES*) greeting=any ;; esac
for i in $(seq 1 600); do
    running "$(cat "$dir/vsftpd.pid")" || break
    if python3 -c "import socket,sys; s=socket.create_connection(('127.0.0.1',$port),1); sys.exit(0 if '$greeting'=='any' or s.recv(3)==b'220' else 1)" 2>/dev/null &&
        ss -Hltnp "sport = :$port" 2>/dev/null | grep -q "pid=$(cat "$dir/vsftpd.pid"),"; then
        echo "$port $user $pass"
        exit 0
    fi
    sleep 0.1
done
running "$(cat "$dir/vsftpd.pid")" && break
done
echo "vsftpd did not start" >&2
cat "$dir/vsftpd.out" >&2
exit 1
