#!/bin/bash
# Double-byte conversion inside real transfers, against a private vsftpd
# (ASCII mode on, so it stores LF line ends): a CP932 file put with `euc`
# is what iconv makes of it (CP932 -> EUC-JP-MS), with `jis` what nkf makes
# of it (CP932 -> CP50221); get brings the original bytes back; a file with
# a sequence the converter rejects says "conversion stopped" once and
# loses nothing.
# Usage: conversion_transfer.sh FTP_BINARY TABLE_DIR
. "$(dirname "$0")/../../tests/lib.sh"
SRC_DIR=$(cd "$(dirname "$0")/../../.." && pwd)
TABLES=$(readlink -f "$2")
command -v nkf >/dev/null || ntk_skip "nkf missing"
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
WORK="$SCRATCH/work"
mkdir -p "$WORK" "$ETC/DBCSCONV"
cp "$TABLES"/*.CNV "$ETC/DBCSCONV/"
printf 'euc = JP\n[ftp]\ndefault = ascii\n' >"$ETC/DBCSCONV.INI"
cd "$WORK"
login() { printf '%s\n%s\n' "$USER" "$PASS"; }

# Every CP932 character that comes back unchanged through EUC-JP-MS (the
# code page's duplicates come back as one of their forms), one per line
# after an ASCII letter and before another, so that nkf's return to ASCII
# at each line end falls where ours does. Over 100 KiB: many blocks, cut
# inside characters.
python3 - text.all <<'PY'
import sys
out = []
for f in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for t in range(0x40, 0xFD):
        if t == 0x7F:
            continue
        c = bytes([f, t])
        try:
            c.decode('cp932')
        except UnicodeDecodeError:
            continue
        out.append(b'x' + c + b'A\n')
for k in range(0xA1, 0xE0):
    out.append(b'x' + bytes([k]) + b'A\n')
out.append(b'plain ASCII line\n')
open(sys.argv[1], 'wb').write(b''.join(out))
PY
iconv -c -f CP932 -t EUC-JP-MS text.all | iconv -c -f EUC-JP-MS -t CP932 >text.back 2>/dev/null
python3 - text.all text.back text.txt <<'PY'
import sys
a = open(sys.argv[1], 'rb').read().split(b'\n')
b = open(sys.argv[2], 'rb').read().split(b'\n')
keep = [x for x, y in zip(a, b) if x == y and x]
open(sys.argv[3], 'wb').write(b'\n'.join(keep) + b'\n')
PY
[ "$(wc -l <text.txt)" -gt 7000 ] && pass "test text holds $(wc -l <text.txt) characters" || fail "test text too small"

# --- euc: the server holds iconv's EUC-JP-MS; get restores the file ---------
iconv -f CP932 -t EUC-JP-MS text.txt >euc.expect
{ login; echo euc jp; echo put text.txt euc.txt; echo get euc.txt euc.back; echo bye; } |
    run_ftp "$SCRATCH/euc" -v 127.0.0.1 "$PORT"
expect_line "euc selected" "$SCRATCH/euc" "Code conversion on (euc JP)"
expect_same "put with euc equals iconv CP932 -> EUC-JP-MS" euc.expect "$ROOT/euc.txt"
expect_same "get with euc brings back the original" text.txt euc.back
if grep -q 'conversion stopped' "$SCRATCH/euc"; then fail "clean euc transfer reported a stop"; else pass "clean euc transfer reports no stop"; fi
expect_line "bytes sent are the converted bytes" "$SCRATCH/euc" \
    "$(($(wc -c <euc.expect) + $(wc -l <euc.expect))) bytes sent in $(grep -o '[0-9.e+-]* seconds' "$SCRATCH/euc" | head -1) ($(grep -o '([0-9]* Kbytes/s)' "$SCRATCH/euc" | head -1 | tr -d '()'))"

# --- jis: the server holds nkf's CP50221; get restores the file -------------
# Without the user-defined area F0-F9, which 7-bit JIS has no rows for
# (nkf sends it from row 7F; here it stops the conversion).
LC_ALL=C grep -av $'^x[\xF0-\xF9]' text.txt >jis.txt
nkf -m0 -x --ic=CP932 --oc=CP50221 jis.txt >jis.expect
{ login; echo jis; echo put jis.txt; echo get jis.txt jis.back; echo bye; } |
    run_ftp "$SCRATCH/jis" -v 127.0.0.1 "$PORT"
expect_line "jis selected" "$SCRATCH/jis" "Code conversion on (jis 83)"
expect_same "put with jis equals nkf CP932 -> CP50221" jis.expect "$ROOT/jis.txt"
expect_same "get with jis brings back the original" jis.txt jis.back
if grep -q 'conversion stopped' "$SCRATCH/jis"; then fail "clean jis transfer reported a stop"; else pass "clean jis transfer reports no stop"; fi
# A user-defined character stops a JIS put; the file arrives whole.
printf 'ab\xF0\x40cd\n' >udc.txt
{ login; echo jis; echo put udc.txt; echo bye; } | run_ftp "$SCRATCH/udc" 127.0.0.1 "$PORT"
expect_line "user-defined area stops JIS" "$SCRATCH/udc" \
    "conversion stopped: the local file holds text that cannot be converted to JIS; from byte 0 on it was sent unconverted"
expect_same "stopped JIS put keeps the bytes" udc.txt "$ROOT/udc.txt"

# --- a rejected sequence: told once, nothing lost ---------------------------
# 20000 bytes of kanji, then a lead byte followed by LF (no trail byte),
# then more text: the first two blocks convert, the rest goes as it is.
python3 - bad.txt <<'PY'
import sys
good = b'\x88\x9f\x82\xa0abc\n' * 2500
open(sys.argv[1], 'wb').write(good + b'\x88\nrest \x88\x9f\n' + good)
PY
{ login; echo euc jp; echo put bad.txt bad.euc; echo bye; } | run_ftp "$SCRATCH/bad" -v 127.0.0.1 "$PORT"
n=$(grep -c '^conversion stopped: ' "$SCRATCH/bad")
expect_eq "the stop is reported once" "$n" 1
expect_line "the stop names where" "$SCRATCH/bad" \
    "conversion stopped: the local file holds text that cannot be converted to EUC; from byte 16384 on it was sent unconverted"
python3 - bad.txt "$ROOT/bad.euc" <<'PY' && pass "converted blocks, then the rest unchanged" || fail "stopped transfer lost or changed data"
import subprocess, sys
src = open(sys.argv[1], 'rb').read()
got = open(sys.argv[2], 'rb').read()
head = subprocess.run(['iconv', '-f', 'CP932', '-t', 'EUC-JP-MS'], input=src[:16384], capture_output=True).stdout
sys.exit(0 if got == head + src[16384:] else 1)
PY
# The same on a get: the server's EUC text holds a lead byte before LF.
python3 - "$ROOT/bad.srv" <<'PY'
import sys
good = b'\xb0\xa1\xa4\xa2abc\n' * 2500
open(sys.argv[1], 'wb').write(good + b'\xb0\nrest \xb0\xa1\n' + good)
PY
{ login; echo euc jp; echo get bad.srv bad.got; echo bye; } | run_ftp "$SCRATCH/badget" -v 127.0.0.1 "$PORT"
expect_eq "the get's stop is reported once" "$(grep -c '^conversion stopped: the server sent EUC text' "$SCRATCH/badget")" 1
at=$(sed -n 's/^conversion stopped: .* from byte \([0-9]*\) on the local file holds it unconverted$/\1/p' "$SCRATCH/badget")
python3 - "$ROOT/bad.srv" bad.got "${at:-x}" <<'PY' && pass "get: converted up to the stop, the rest as sent" || fail "stopped get lost or changed data"
import subprocess, sys
srv = open(sys.argv[1], 'rb').read()
got = open(sys.argv[2], 'rb').read()
n = int(sys.argv[3])
m = len(srv) - (len(got) - n)
head = subprocess.run(['iconv', '-f', 'EUC-JP-MS', '-t', 'CP932'], input=srv[:m], capture_output=True).stdout
sys.exit(0 if 0 < m <= 20000 and got[:n] == head and got[n:] == srv[m:] else 1)
PY
finish
