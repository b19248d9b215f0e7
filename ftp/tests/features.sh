#!/bin/bash
# netrc auto-login, macros, name mapping, translation tables and proxy
# copies, against vsftpd and pyftpdlib on 127.0.0.1.
. "$(dirname "$0")/lib.sh"
PY=/usr/bin/python3
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
WORK="$SCRATCH/work"
mkdir -p "$WORK"
cd "$WORK"
login() { printf '%s\n%s\n' "$USER" "$PASS"; }
start_py() {  # start_py MODE -> PYPORT, serves $SCRATCH/py-MODE
    local root="$SCRATCH/py-$1"
    mkdir -p "$root"
    PYFTPD_DEBUG=1 "$PY" "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$root" "$SCRATCH/$1.port" "$1" >"$SCRATCH/py-$1.log" 2>&1 &
    PIDS="$PIDS $!"
    settle 60 test -s "$SCRATCH/$1.port" || fail "pyftpdlib did not start"
    PYPORT=$(cat "$SCRATCH/$1.port")
}
vlog() { grep -a 'FTP command' "$SRV/vsftpd.log" | sed 's/.*FTP command: Client "127.0.0.1", "\(.*\)"$/\1/'; }
mark_log() { MARK=$(wc -l <"$SRV/vsftpd.log"); }
vlog_since() { tail -n +$((MARK + 1)) "$SRV/vsftpd.log" | grep -a 'FTP command' | sed 's/.*FTP command: Client "127.0.0.1", "\(.*\)"$/\1/'; }
expect_in() {  # expect_in what text-file fixed-string
    if grep -qaF -- "$3" "$2"; then pass "$1"; else fail "$1: no '$3' in $2"; sed 's/^/    | /' "$2" | head -30; fi
}

# --- netrc: the ETC rule, ~/.netrc, NETRC; default, account, init --------
cat >"$ETC/netrc" <<NETRC
default login nobody password nothing
machine other login x password y
machine 127.0.0.1 login $USER password "$PASS" account acct-1
macdef init
pwd
get fromnetrc.txt

machine 127.0.0.2 login someone
NETRC
chmod 600 "$ETC/netrc"
echo "netrc init macro" >"$ROOT/fromnetrc.txt"
mark_log
{ echo status; echo bye; } | run_ftp "$SCRATCH/netrc" -v -d 127.0.0.1 "$PORT"
expect_no_line "no name prompt" "$SCRATCH/netrc" "Name (127.0.0.1): "
expect_line "logged in from the netrc" "$SCRATCH/netrc" "230 Login successful."
expect_line "account sent after the login" "$SCRATCH/netrc" "---> ACCT XXXX"
grep -qF -- "$PASS" "$SCRATCH/netrc" && fail "password shown" || pass "password never shown"
vlog_since >"$SCRATCH/netrc.cmds"
expect_line "server got the user" "$SCRATCH/netrc.cmds" "USER $USER"
expect_line "server got the account" "$SCRATCH/netrc.cmds" "ACCT acct-1"
expect_line "init ran pwd" "$SCRATCH/netrc" "257 \"$ROOT\" is the current directory"
expect_same "init ran get" "$ROOT/fromnetrc.txt" fromnetrc.txt
expect_line "status lists the macro" "$SCRATCH/netrc" "$(printf '\tinit')"
rm -f fromnetrc.txt
# -n: no netrc, no login at all
{ echo bye; } | run_ftp "$SCRATCH/netrc-n" -v -n 127.0.0.1 "$PORT"
expect_no_line "-n skips the login" "$SCRATCH/netrc-n" "230 Login successful."
# A file group or others may write is not used: its init could run "!".
chmod 620 "$ETC/netrc"
{ login; echo bye; } | run_ftp "$SCRATCH/netrc-gw" -v 127.0.0.1 "$PORT"
expect_in "group-writable netrc refused with a warning" "$SCRATCH/netrc-gw" "Warning: $ETC/netrc is not used"
expect_in "asked for the name instead" "$SCRATCH/netrc-gw" "Name (127.0.0.1): "
[ -f fromnetrc.txt ] && fail "init of a refused netrc ran" || pass "init of a refused netrc did not run"
chmod 600 "$ETC/netrc"
# ETC unset: ~/.netrc, with CR LF line ends (no CR in the password).
HOMEDIR="$SCRATCH/home"
mkdir -p "$HOMEDIR"
printf 'machine 127.0.0.1\r\nlogin %s\r\npassword %s\r\nmacdef init\r\npwd\r\n\r\n' "$USER" "$PASS" >"$HOMEDIR/.netrc"
chmod 600 "$HOMEDIR/.netrc"
{ echo bye; } | env -u ETC HOME="$HOMEDIR" timeout 60 "$FTP_BIN" -v 127.0.0.1 "$PORT" >"$SCRATCH/homenetrc" 2>&1
expect_line "~/.netrc with CR LF logs in" "$SCRATCH/homenetrc" "230 Login successful."
expect_line "its init ran" "$SCRATCH/homenetrc" "257 \"$ROOT\" is the current directory"
# NETRC names the file; a macro error abandons the login and closes.
printf 'machine 127.0.0.1 login %s password %s macdef init\npwd\n' "$USER" "$PASS" >"$SCRATCH/bad.netrc"
chmod 600 "$SCRATCH/bad.netrc"
{ echo status; echo bye; } | NETRC="$SCRATCH/bad.netrc" run_ftp "$SCRATCH/netrc-bad" -v 127.0.0.1 "$PORT"
expect_line "macro error reported" "$SCRATCH/netrc-bad" "Macro definition missing null line terminator."
expect_line "connection closed after it" "$SCRATCH/netrc-bad" "Not connected."
rm "$ETC/netrc"

# --- macros typed in ---------------------------------------------------------
echo one >"$ROOT/m1.txt"
echo two >"$ROOT/m2.txt"
{
    login
    printf 'macdef getall\nget $i\n\n'
    printf 'macdef tolong\nget $1 \\$1\n\n'
    echo '$ getall m1.txt m2.txt'
    echo '$ tolong m1.txt'
    echo '$ getal'
    printf 'macdef abcdefgh\npwd\n\n'
    echo 'macdef abcdefghij'
    for i in $(seq 1 13); do printf 'macdef n%d\nx\n\n' "$i"; done
    printf 'macdef n17\nx\n\n'
    echo bye
} | run_ftp "$SCRATCH/macros" 127.0.0.1 "$PORT"
expect_same "\$i looped over the words (1)" "$ROOT/m1.txt" m1.txt
expect_same "\$i looped over the words (2)" "$ROOT/m2.txt" m2.txt
expect_same "\\\$ is a literal dollar" "$ROOT/m1.txt" '$1'
expect_line "a name must match whole" "$SCRATCH/macros" "'getal' macro not found."
expect_line "same first 8 characters refused" "$SCRATCH/macros" "Macro abcdefghij has been defined.  Choose another name"
expect_line "17th macro refused" "$SCRATCH/macros" "Limit of 16 macros have already been defined"
{ login; printf 'macdef big\n'; head -c 5000 /dev/zero | tr '\0' 'x'; printf '\n\n'; echo 'macdef ok'; printf 'pwd\n\n'; echo '$ ok'; echo bye; } |
    run_ftp "$SCRATCH/macbig" -v 127.0.0.1 "$PORT"
expect_line "4k buffer" "$SCRATCH/macbig" "Macro not defined - 4k buffer exceeded"
expect_line "the next definition works" "$SCRATCH/macbig" "257 \"$ROOT\" is the current directory"
{ login; printf 'macdef cut\npwd\n'; } | run_ftp "$SCRATCH/maceof" 127.0.0.1 "$PORT"
expect_in "end of input inside macdef" "$SCRATCH/maceof" "macdef:end of file encountered"
rm -f m1.txt m2.txt '$1'

# --- nmap / ntrans on the defaulted names of get, put, mget, mput ----------
echo data >"$ROOT/File.TXT"
echo data2 >"$ROOT/other.txt"
echo up >up.dat
echo up2 >up2.dat
{
    login
    echo 'nmap $1.$2 $2.$1'
    echo 'get File.TXT'
    echo 'put up.dat'
    echo 'put up2.dat named.dat'
    echo 'ntrans dt DT'
    echo 'prompt'
    echo 'mput up2.dat'
    echo 'mget other.txt'
    echo 'nmap $1 ../$1'
    echo 'ntrans'
    echo 'get other.txt'
    echo 'nmap'
    echo bye
} | run_ftp "$SCRATCH/nmap" 127.0.0.1 "$PORT"
expect_same "get writes the mapped name" "$ROOT/File.TXT" TXT.File
expect_same "put sends the mapped name" up.dat "$ROOT/dat.up"
expect_same "a typed name is not mapped" up2.dat "$ROOT/named.dat"
expect_same "mput: translated, then mapped" up2.dat "$ROOT/DaT.up2"
expect_same "mget: translated, then mapped" "$ROOT/other.txt" TxT.oTher
expect_in "a mapped name leaving the directory is refused" "$SCRATCH/nmap" "../other.txt: "
[ -e ../other.txt ] && fail "wrote outside the directory" || pass "nothing written outside"
expect_line "nmap off" "$SCRATCH/nmap" "Nmap off."

# --- translation tables -----------------------------------------------------
MODDIR=$(dirname "$FTP_BIN")/tests/modules
export NTKIT_MODULES="$MODDIR"
printf 'caf\xe9 \x80\x81\n' >"$ROOT/hi.txt"
mkdir -p "$ROOT/d"
{ login; printf 'mkdir d\xc1\n'; echo 'ascii'; echo 'get hi.txt hi.asc'; echo 'binary'; echo 'get hi.txt hi.bin'; echo ascii; echo 'put hi.bin sent.asc'; echo bye; } |
    run_ftp "$SCRATCH/xl" -v -c ftpxlate 127.0.0.1 "$PORT"
# Module 301: entry i is 'A' + (i ^ 1) mod 26: 0xC1 -> 'M', 0xE9 -> 'A', 0x80 -> 'B', 0x81 -> 'A'
expect_in "reply byte shown translated" "$SCRATCH/xl" "257 \"$ROOT/dM\" created"
printf 'cafA BA\n' >want.asc
expect_same "ASCII get translated" want.asc hi.asc
expect_same "binary get untranslated" "$ROOT/hi.txt" hi.bin
printf 'cafa ba\n' >want.sent  # 302: the same letters in lower case
expect_same "ASCII put translated" want.sent "$ROOT/sent.asc"
printf '[BASE]\nTCPCODEP=ftpxlate\n' >"$ETC/ntkit.ini"
{ login; echo ascii; echo 'get hi.txt prof.asc'; echo 'bye'; } | run_ftp "$SCRATCH/xl2" 127.0.0.1 "$PORT"
expect_same "the profile names the module" want.asc prof.asc
{ login; echo ascii; echo 'get hi.txt none.asc'; echo 'bye'; } | run_ftp "$SCRATCH/xl3" -c none 127.0.0.1 "$PORT"
expect_same "-c none switches it off" "$ROOT/hi.txt" none.asc
# Under a double-byte conversion the tables give way to it.
mkdir -p "$ETC/DBCSCONV"
printf 'euc = JP\r\n[ftp]\r\ndefault = ascii\r\n' >"$ETC/DBCSCONV.INI"
"$PY" - "$ETC/DBCSCONV" <<'PYCNV'
import struct, sys
def block(kind, name, words):
    return (struct.pack('<H', kind) + name.encode().ljust(20, b'\0') +
            struct.pack('<H', len(words)) + b''.join(struct.pack('<H', w) for w in words))
open(sys.argv[1] + '/932TOEUC.CNV', 'wb').write(block(1, 'CP932toSJIS', [0x8140, 0xA1A1]))
open(sys.argv[1] + '/euctO932.cnv', 'wb').write(block(2, 'SJIStoCP932', [0xA1A1, 0x8140]))
PYCNV
{ login; echo 'euc jp'; echo 'get hi.txt euc.asc'; echo 'bye'; } | run_ftp "$SCRATCH/xl4" -v 127.0.0.1 "$PORT"
expect_line "euc in force" "$SCRATCH/xl4" "200 Switching to ASCII mode."
if [ -f euc.asc ] && ! cmp -s want.asc euc.asc; then pass "not translated under euc"; else fail "translated under euc"; fi
rm -rf "$ETC/ntkit.ini" "$ETC/DBCSCONV.INI" "$ETC/DBCSCONV"
unset NTKIT_MODULES

# --- proxy: server-to-server copies -----------------------------------------
# pyftpdlib is the primary, vsftpd the proxy side (it goes passive). Both
# listen on 127.0.0.1, so neither refuses the other's data connection.
# (pyftpdlib cannot be the passive receiving side of a proxy get: it drops
# a data connection on which bytes arrive before its STOR.)
start_py plain
PYROOT="$SCRATCH/py-plain"
head -c $((64 << 20)) /dev/urandom >"$PYROOT/big.bin"
echo m1 >"$PYROOT/m1.txt"
echo m2 >"$PYROOT/m2.txt"
echo v1 >"$ROOT/v1.txt"
mkdir -p "$ROOT/sub"
mark_log
{
    printf 'user\npw\n'
    echo binary
    echo "proxy open 127.0.0.1 $PORT"
    login
    echo 'proxy binary'
    echo 'proxy get big.bin copy.bin'
    echo 'proxy put copy.bin back.bin'
    echo 'proxy runique'
    echo 'proxy get big.bin copy.bin'
    echo 'proxy runique'
    echo 'proxy ascii'
    echo 'proxy get big.bin ascii.copy'
    echo 'ntrans ab AB'
    echo 'proxy nmap $1.$2 $2.$1'
    printf 'macdef m1\npwd\n\n'
    echo 'status'
    echo 'proxy status'
    echo 'prompt'
    echo 'proxy mget m1.txt m2.txt'
    echo 'proxy mput v1.txt'
    echo 'proxy cd'
    echo 'sub'
    echo 'proxy pwd'
    echo 'proxy quit'
    echo 'proxy xyzzy'
    echo bye
} | run_ftp "$SCRATCH/proxy" -v -d 127.0.0.1 "$PYPORT"
expect_same "proxy get: 64 MiB to the proxy side" "$PYROOT/big.bin" "$ROOT/copy.bin"
expect_same "proxy put: back to the primary" "$PYROOT/big.bin" "$PYROOT/back.bin"
expect_same "runique: STOU stores a new name" "$PYROOT/big.bin" "$ROOT/copy.bin.1"
vlog_since >"$SCRATCH/proxy.vcmds"
grep -a -- '<- ' "$SCRATCH/py-plain.log" | sed 's/.*<- //' >"$SCRATCH/proxy.pcmds"
grep -cx 'PASV' "$SCRATCH/proxy.vcmds" | grep -qx 7 && pass "PASV on the proxy side for each copy" || fail "PASV count"
expect_line "proxy side stored" "$SCRATCH/proxy.vcmds" "STOR copy.bin"
expect_line "proxy side sent" "$SCRATCH/proxy.vcmds" "RETR copy.bin"
expect_line "proxy side stored unique" "$SCRATCH/proxy.vcmds" "STOU copy.bin"
grep -q '^PORT 127,0,0,1,[0-9]*,[0-9]*$' "$SCRATCH/proxy.pcmds" && pass "primary told the passive address" || fail "no PORT on the primary"
expect_line "primary sent" "$SCRATCH/proxy.pcmds" "RETR big.bin"
expect_line "primary stored" "$SCRATCH/proxy.pcmds" "STOR back.bin"
# ... under the proxy side's nmap, which is current for them
expect_same "proxy mget: the primary's files to the proxy side (1)" "$PYROOT/m1.txt" "$ROOT/txt.m1"
expect_same "proxy mget: the primary's files to the proxy side (2)" "$PYROOT/m2.txt" "$ROOT/txt.m2"
expect_same "proxy mput: the proxy side's files to the primary" "$ROOT/v1.txt" "$PYROOT/txt.v1"
expect_line "names reported" "$SCRATCH/proxy" "local: copy.bin remote: big.bin"
expect_line "names reported for put" "$SCRATCH/proxy" "local: copy.bin remote: back.bin"
# Types: the primary (binary) follows the proxy side (ascii) for the copy
# and goes back afterwards, without code-conversion messages.
# The last copy: primary binary, proxy side ascii.
grep -E '^---> ' "$SCRATCH/proxy" | grep -B3 -x -- '---> STOR ascii.copy' >"$SCRATCH/proxy.seq"
printf -- '---> TYPE A\n---> PORT %s\n---> RETR big.bin\n---> STOR ascii.copy\n' "$(sed -n 2p "$SCRATCH/proxy.seq" | cut -d' ' -f3)" >"$SCRATCH/proxy.seqwant"
diff "$SCRATCH/proxy.seqwant" "$SCRATCH/proxy.seq" >/dev/null && pass "primary switched to the proxy side's type" || { fail "type alignment"; diff "$SCRATCH/proxy.seqwant" "$SCRATCH/proxy.seq"; }
sed -n '/---> STOR ascii.copy/,/^local: /p' "$SCRATCH/proxy" | grep -qx -- '---> TYPE I' && pass "then back to binary" || fail "primary not put back to binary"
grep -v '^DBCSCONV.INI file not found.$' "$SCRATCH/proxy" | grep -qi 'conversion\|DBCS' && fail "code-conversion message" || pass "no code-conversion message"
# status on each side
expect_line "status names the proxy side" "$SCRATCH/proxy" "Connected for proxy commands to 127.0.0.1."
expect_line "primary's ntrans" "$SCRATCH/proxy" "Ntrans: (in) ab (out) AB"
expect_line "proxy side's nmap" "$SCRATCH/proxy" "Nmap: (in) \$1.\$2 (out) \$2.\$1"
# A word asked for by a command run through proxy is that command's own.
expect_line "prompted word on the proxy side" "$SCRATCH/proxy.vcmds" "CWD sub"
expect_line "proxy cd took it" "$SCRATCH/proxy" "127.0.0.1:257 \"$ROOT/sub\" is the current directory"
expect_line "quit not allowed through proxy" "$SCRATCH/proxy" "?Invalid proxy command"
expect_line "unknown proxy command" "$SCRATCH/proxy" "?Invalid command"
expect_eq "session ended cleanly" "$(cat "$SCRATCH/proxy.rc")" 0

# status golden: proxy connected, macros, nmap and ntrans in force
first=$(grep -n '^Connected for proxy commands to' "$SCRATCH/proxy" | head -1 | cut -d: -f1)
sed -n "$((first - 1)),$((first + 12))p" "$SCRATCH/proxy" >"$SCRATCH/status.got"
cat >"$SCRATCH/status.want" <<'WANT'
Connected to 127.0.0.1.
Connected for proxy commands to 127.0.0.1.
Mode: stream; Type: binary; Form: non-print; Structure: file
Verbose: on; Bell: off; Prompting: on; Globbing: on
Store unique: off; Receive unique: off
Case: off; CR stripping: on
Ntrans: (in) ab (out) AB
Nmap: off
Hash mark printing: off; Use of PORT cmds: on
Passive mode: auto; EPSV/EPRT on IPv4: on; PASV address: the server's
Reply time limit: 60 seconds; Progress meter: on
TLS: not in use; setting: try; verification: on
Macros:
	m1
WANT
diff "$SCRATCH/status.want" "$SCRATCH/status.got" >/dev/null && pass "status golden output" || { fail "status golden output"; diff "$SCRATCH/status.want" "$SCRATCH/status.got"; }

# A 227 that is not six numbers is never relayed as a PORT.
start_py bad-pasv
mark_log
{
    login
    echo "proxy open 127.0.0.1 $PYPORT"
    printf 'user\npw\n'
    echo 'proxy get x.bin y.bin'
    echo 'pwd'
    echo bye
} | run_ftp "$SCRATCH/badpasv" -v 127.0.0.1 "$PORT"
expect_line "malformed 227 refused" "$SCRATCH/badpasv" "proxy server does not support third part transfers."
vlog_since >"$SCRATCH/badpasv.vcmds"
grep -q '^PORT' "$SCRATCH/badpasv.vcmds" && fail "PORT sent for a malformed 227" || pass "no PORT sent"
# Replies carry the server's name once the proxy side is open.
expect_line "the primary still works" "$SCRATCH/badpasv" "127.0.0.1:257 \"$ROOT\" is the current directory"

finish
