#!/bin/bash
# The installed ftp with its default configuration and no ETC: the euc and
# jis commands find the tables the install put in share/ntkit/etc/DBCSCONV
# (the DBCSCONV.INI read is the one in etc/ntkit), and a converted put
# stores what iconv makes of the text. Then the same with an administrator's
# DBCSCONV.INI whose DBCSCONV directory lies beside it.
# Usage: installed_defaults.sh FTP_BINARY BUILD_DIR
. "$(dirname "$0")/../../tests/lib.sh"
SRC_DIR=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$(readlink -f "$2")
unset ETC LD_LIBRARY_PATH LD_PRELOAD 2>/dev/null || true
PREFIX="$SCRATCH/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1 || { cat "$SCRATCH/install.log"; fail "cmake --install"; finish; }
FTP="$PREFIX/bin/ftp"
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
mkdir -p "$SCRATCH/work"
cd "$SCRATCH/work"
[ -f "$PREFIX/etc/ntkit/DBCSCONV.INI" ] && pass "default DBCSCONV.INI installed" || fail "no default DBCSCONV.INI"
[ ! -e "$PREFIX/etc/ntkit/DBCSCONV" ] && pass "no tables beside it: the share directory must serve" || fail "tables beside the INI"
# A line of kanji and kana between ASCII.
printf 'a\x88\x9f\x82\xa0b\n\xb1\xb2c\n' >text.txt
iconv -f CP932 -t EUC-JP-MS text.txt >euc.expect

run_installed() {  # run_installed OUT: the commands on stdin
    timeout 60 "$FTP" -v 127.0.0.1 "$PORT" >"$1" 2>&1
}
{ printf '%s\n%s\n' "$USER" "$PASS"; echo euc jp; echo put text.txt euc.txt; echo jis; echo bye; } |
    run_installed "$SCRATCH/share.out"
expect_no_line "the start finds DBCSCONV.INI" "$SCRATCH/share.out" "DBCSCONV.INI file not found."
expect_line "euc jp finds its tables" "$SCRATCH/share.out" "Code conversion on (euc JP)"
expect_no_line "no table missing" "$SCRATCH/share.out" "conversion table not found"
expect_same "euc put equals iconv CP932 -> EUC-JP-MS" euc.expect "$ROOT/euc.txt"
expect_line "jis finds its tables" "$SCRATCH/share.out" "Code conversion on (jis 83)"

# Tables beside the INI read win: an EUC table there that maps nothing
# (one pair of the same code) still loads, and the JIS ones, absent there,
# come from the share directory.
mkdir -p "$PREFIX/etc/ntkit/DBCSCONV"
python3 - "$PREFIX/etc/ntkit/DBCSCONV" <<'PY'
import struct, sys
def block(kind, name, words):
    return (struct.pack('<H', kind) + name.encode().ljust(20, b'\0') +
            struct.pack('<H', len(words)) + b''.join(struct.pack('<H', w) for w in words))
open(sys.argv[1] + '/932TOEUC.CNV', 'wb').write(block(1, 'CP932toSJIS', [0x889F, 0x889F]))
PY
{ printf '%s\n%s\n' "$USER" "$PASS"; echo euc jp; echo bye; } | run_installed "$SCRATCH/beside.out"
# EUCTO932.CNV is not beside it: the search goes on to the share directory.
expect_line "beside the INI, then the share directory" "$SCRATCH/beside.out" "Code conversion on (euc JP)"
# A block of kind 3 there: the load fails, so that file was the one read.
python3 - "$PREFIX/etc/ntkit/DBCSCONV" <<'PY'
import struct, sys
open(sys.argv[1] + '/932TOEUC.CNV', 'wb').write(struct.pack('<H', 3) + b'CP932toSJIS'.ljust(20, b'\0') + struct.pack('<HHH', 2, 0x889F, 0x889F))
PY
{ printf '%s\n%s\n' "$USER" "$PASS"; echo euc jp; echo bye; } | run_installed "$SCRATCH/bad.out"
expect_line "the table beside the INI is the one read" "$SCRATCH/bad.out" "invalid data in conversion table"
finish
