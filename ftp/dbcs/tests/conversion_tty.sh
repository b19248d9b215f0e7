#!/bin/sh
# ftp under tmux, used as a person does: the double-byte conversion
# commands and their messages, a put whose conversion stops, the start-up
# message without DBCSCONV.INI,
# and local wildcards in put and lcd. vsftpd runs on 127.0.0.1.
# Usage: conversion_tty.sh FTP_BINARY PEERS_DIR
set -eu
ftp=$1
peers=$2
. "$(dirname "$0")/../../../testing/skip.sh"
command -v tmux >/dev/null || ntk_skip "tmux missing"
command -v vsftpd >/dev/null || [ -x /usr/sbin/vsftpd ] || ntk_skip "vsftpd missing"
work=$(mktemp -d /tmp/ftpconv.XXXXXX)
chmod 755 "$work"  # the server, logged in as the test user, writes below it
session=ftpconv$$
# A private tmux server (its own socket): parallel runs never meet, and the
# server goes with the test.
sockname=ftpconv$$
tm() { tmux -L "$sockname" -f /dev/null "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    # tmux leaves the socket file behind when its server ends.
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sockname"
    [ -f "$work/v/vsftpd.pid" ] && kill "$(cat "$work/v/vsftpd.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT HUP INT PIPE TERM

screen() { tm capture-pane -p -t "$session" -S -200; }
fail() {
    echo "FAIL: $*"
    echo "--- screen"
    screen
    exit 1
}
# Waits until the screen shows `text` (a fixed string), for up to 30 s of
# wall time.
wait_for() {
    end=$(($(date +%s) + 30))
    until screen | grep -qF -- "$1"; do
        [ "$(date +%s)" -lt "$end" ] || fail "no \"$1\" on the screen"
        sleep 0.05
    done
}
type_line() { tm send-keys -t "$session" -l -- "$1"; tm send-keys -t "$session" Enter; }

sh "$peers/vsftpd_ftp.sh" "$work/v" >"$work/v.out"
read -r port user pass <"$work/v.out"

# ETC with DBCSCONV.INI and the Japanese EUC tables only (no JIS tables).
mkdir -p "$work/etc/DBCSCONV" "$work/cwd/sub"
printf '127.0.0.1 localhost\n' >"$work/etc/hosts"
printf 'ftp 21/tcp\n' >"$work/etc/services"
printf 'euc = JP\r\n[ftpd]\r\ndefault = jis\r\n[ftp]\r\ndefault = ascii\r\n' >"$work/etc/DBCSCONV.INI"
python3 - "$work/etc/DBCSCONV" <<'PY'
import struct, sys
def block(kind, name, words):
    return (struct.pack('<H', kind) + name.encode().ljust(20, b'\0') +
            struct.pack('<H', len(words)) + b''.join(struct.pack('<H', w) for w in words))
open(sys.argv[1] + '/932TOEUC.CNV', 'wb').write(block(1, 'CP932toSJIS', [0x8140, 0xA1A1]))
open(sys.argv[1] + '/euctO932.cnv', 'wb').write(block(2, 'SJIStoCP932', [0xA1A1, 0x8140]))
PY
touch "$work/cwd/a.c" "$work/cwd/b.c"
printf 'a\201\nb\n' >"$work/cwd/bad.txt"

tm new-session -d -s "$session" -x 132 -y 50 \
    "cd '$work/cwd' && ETC='$work/etc' '$ftp' -n; echo ftp-ended; sleep 30"
wait_for "ftp>"
type_line "open 127.0.0.1 $port"
wait_for "220 "
type_line "user $user $pass"
wait_for "230 "

type_line "euc xx"
wait_for "Invalid parameter - xx (jp, kr or tw)"
type_line "status"
# A bad region changes nothing: the type stays the one the login's SYST chose.
wait_for "Type: binary;"
type_line "euc jp"
wait_for "Code conversion on (euc JP)"
type_line "euc"
wait_for "conversion type is already euc JP."
# A Shift-JIS lead byte before a line end: the put says so once.
type_line "put bad.txt"
wait_for "conversion stopped: the local file holds text that cannot be converted to EUC; from byte 0 on it was sent unconverted"
wait_for "226 "
type_line "jis 99"
wait_for "Invalid parameter - 99"
type_line "status"
wait_for "Type: euc JP;"
type_line "jis 78"
wait_for "conversion table not found"
type_line "euc kr"
wait_for "Code conversion on (euc KR)"

# Local wildcards.
type_line "put nodir/*.c"
wait_for "nodir/*.c: Directory not found"
type_line "lcd su*"
wait_for "Local directory now $work/cwd/sub"
type_line "quit"
wait_for "ftp-ended"

# Without DBCSCONV.INI the start says so once. The new session is made
# before the old one goes, so the private server keeps running.
rm "$work/etc/DBCSCONV.INI"
tm new-session -d -s "$session-2" -x 132 -y 50 "ETC='$work/etc' '$ftp' -n; echo ftp-ended; sleep 30"
tm kill-session -t "$session"
session=$session-2
wait_for "ftp>"
[ "$(screen | grep -c 'DBCSCONV.INI file not found.')" -eq 1 ] || fail "start-up message not shown once"
type_line "quit"
wait_for "ftp-ended"
echo "ok"
