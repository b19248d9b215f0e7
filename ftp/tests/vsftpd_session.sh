#!/bin/bash
# Sessions against a private vsftpd: commands on standard input, files
# checked by SHA-256, texts checked line by line.
. "$(dirname "$0")/lib.sh"
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
WORK="$SCRATCH/work"
mkdir -p "$WORK"
cd "$WORK"
login() { printf '%s\n%s\n' "$USER" "$PASS"; }

# --- login: prompts, a wrong password -----------------------------------
{ printf '%s\nwrong\n' "$USER"; echo bye; } | run_ftp "$SCRATCH/badlogin" -v 127.0.0.1 "$PORT"
expect_line "prompt for the name" "$SCRATCH/badlogin" "Name (127.0.0.1): 331 Please specify the password."
expect_line "wrong password refused" "$SCRATCH/badlogin" "530 Login incorrect."
expect_line "login failed message" "$SCRATCH/badlogin" "Login failed."
{ login; echo pwd; echo bye; } | run_ftp "$SCRATCH/login" -v 127.0.0.1 "$PORT"
expect_line "login accepted" "$SCRATCH/login" "230 Login successful."
expect_line "pwd after login" "$SCRATCH/login" "257 \"$ROOT\" is the current directory"
expect_eq "exit status after a good session" "$(cat "$SCRATCH/login.rc")" 0

# --- start-up options and open's checks (no connection) ---------------------
run_ftp "$SCRATCH/usage" -?
expect_line "usage text" "$SCRATCH/usage" "Usage: ftp [-?] [-d] [-g] [-n] [-i] [-v] [-c table] [host [port]]"
expect_eq "-? exits with 1" "$(cat "$SCRATCH/usage.rc")" 1
run_ftp "$SCRATCH/badopt" -x
expect_line "unknown option" "$SCRATCH/badopt" "ftp: x: unknown option"
{ echo open; echo; echo open 127.0.0.1 abc; echo open 127.0.0.1 0; echo open a b c; echo ls; echo d; echo; } |
    run_ftp "$SCRATCH/open" -v
expect_line "open asks for the host" "$SCRATCH/open" "(to) usage: OPEN host-name [port]"
expect_line "bad port" "$SCRATCH/open" "127.0.0.1: bad port number-- abc"
expect_line "port 0 is bad" "$SCRATCH/open" "127.0.0.1: bad port number-- 0"
expect_line "too many words" "$SCRATCH/open" "usage: open host-name [port]"
expect_line "needs a connection" "$SCRATCH/open" "Not connected."
expect_line "ambiguous" "$SCRATCH/open" "?Ambiguous command"

# --- bounded lines: refused, never cut into another command -----------------
long=$(printf 'x%.0s' $(seq 1 250))
{ login; echo "quote NOOP $long"; printf 'quote NOOP\rDELE keep.txt\n'; echo "get $long"; echo type euc xx; echo type; echo bye; } |
    run_ftp "$SCRATCH/bounds" -A -d 127.0.0.1 "$PORT"
expect_line "over-long line refused" "$SCRATCH/bounds" "?Line too long"
expect_line "CR inside a quoted line refused" "$SCRATCH/bounds" "?Invalid character in command"
expect_no_line "no DELE sent" "$SCRATCH/bounds" "---> DELE keep.txt"
# A NUL byte in a line: the whole line is refused, and the next line is a
# command of its own (not taken for the rest of a long line).
{ login; printf 'quote NOOP\0DELE nul.txt\n'; echo pwd; echo bye; } |
    run_ftp "$SCRATCH/nul" -d -v 127.0.0.1 "$PORT"
expect_line "NUL in a line refused" "$SCRATCH/nul" "?Invalid character in command"
expect_no_line "NUL line not called too long" "$SCRATCH/nul" "?Line too long"
expect_no_line "nothing of the NUL line sent" "$SCRATCH/nul" "---> NOOP"
expect_no_line "no DELE after the NUL" "$SCRATCH/nul" "---> DELE nul.txt"
expect_line "the next line runs" "$SCRATCH/nul" "---> PWD"
expect_line "its reply shown" "$SCRATCH/nul" "257 \"$ROOT\" is the current directory"
# ... also when the NUL line is an answer to a prompt for more words
{ login; echo delete; printf 'a\0b\n'; echo pwd; echo bye; } |
    run_ftp "$SCRATCH/nul2" -d 127.0.0.1 "$PORT"
expect_line "NUL in an answer refused" "$SCRATCH/nul2" "(remote-file) ?Invalid character in command"
grep -q -- '---> DELE' "$SCRATCH/nul2" && fail "DELE sent for the NUL answer" || pass "no DELE for the NUL answer"
expect_line "the line after the answer runs" "$SCRATCH/nul2" "---> PWD"
expect_line "unknown euc region" "$SCRATCH/bounds" "Invalid parameter - xx (jp, kr or tw)"
expect_line "type unchanged by it" "$SCRATCH/bounds" "Using ascii mode to transfer files."
expect_no_line "no TYPE sent for it" "$SCRATCH/bounds" "---> TYPE A"

# --- binary get/put/append of 64 MiB --------------------------------------
head -c $((64 << 20)) /dev/urandom >big.bin
cat big.bin big.bin >big2.bin
{ login; echo binary; echo put big.bin; echo get big.bin back.bin; echo bye; } |
    run_ftp "$SCRATCH/bin" -v 127.0.0.1 "$PORT"
expect_same "binary put" big.bin "$ROOT/big.bin"
expect_line "put statistics names" "$SCRATCH/bin" "local: big.bin remote: big.bin"
grep -q '^67108864 bytes sent in [0-9.e+-]* seconds ([0-9]* Kbytes/s)$' "$SCRATCH/bin" && pass "sent statistics line" || fail "sent statistics line"
grep -q '^67108864 bytes received in ' "$SCRATCH/bin" && pass "received statistics line" || fail "received statistics line"
expect_same "binary get" big.bin back.bin
# append goes to the remote file named like the local one
{ login; echo binary; echo append big.bin; echo get big.bin twice.bin; echo bye; } | run_ftp "$SCRATCH/bin2" 127.0.0.1 "$PORT"
expect_same "append doubled the remote file" big2.bin twice.bin
rm -f big2.bin twice.bin "$ROOT/big.bin" back.bin

# --- ASCII: LF local text, CRLF on the wire -------------------------------
printf 'one\ntwo\n\nlone\rcr\nlast\n' >text.txt
lfs=$(tr -cd '\n' <text.txt | wc -c)
size=$(stat -c %s text.txt)
{ login; echo ascii; echo put text.txt; echo get text.txt text.back; echo cr; echo get text.txt text.crlf; echo bye; } |
    run_ftp "$SCRATCH/ascii" -v 127.0.0.1 "$PORT"
expect_line "ascii put sends CRLF" "$SCRATCH/ascii" "$((size + lfs)) bytes sent in $(grep -o '[0-9.e+-]* seconds' "$SCRATCH/ascii" | head -1) ($(grep -o '([0-9]* Kbytes/s)' "$SCRATCH/ascii" | head -1 | tr -d '()'))"
expect_same "server stored the text unchanged" text.txt "$ROOT/text.txt"
expect_same "ascii get: LF ends, no end-of-file mark" text.txt text.back
sed 's/$/\r/' text.txt >crlf.expect
expect_same "cr off keeps CRLF" crlf.expect text.crlf
expect_line "cr toggle message" "$SCRATCH/ascii" "Carriage Return stripping off."
# round trip: what came back goes up again identical
{ login; echo ascii; echo put text.back text2.txt; echo bye; } | run_ftp "$SCRATCH/ascii2" 127.0.0.1 "$PORT"
expect_same "ascii round trip" text.txt "$ROOT/text2.txt"
# a 0x1A that is not the last byte is data
printf 'a\032b\n' >sub.txt
{ login; echo ascii; echo put sub.txt; echo bye; } | run_ftp "$SCRATCH/ascii3" 127.0.0.1 "$PORT"
expect_same "inner 0x1A kept" sub.txt "$ROOT/sub.txt"
# a 0x1A that is the last byte ends the text: not sent, on put and append
printf 'end\nmark\n\032' >eof.txt
printf 'first\n' >first.txt
printf 'second\n\032' >more.txt
{ login; echo ascii; echo put eof.txt; echo put first.txt app.txt; echo append more.txt app.txt; echo bye; } |
    run_ftp "$SCRATCH/ascii4" -v 127.0.0.1 "$PORT"
printf 'end\nmark\n' >eof.expect
expect_same "ascii put drops the final 0x1A" eof.expect "$ROOT/eof.txt"
grep -q '^11 bytes sent in ' "$SCRATCH/ascii4" && pass "final 0x1A not counted as sent" || fail "final 0x1A not counted as sent"
printf 'first\nsecond\n' >app.expect
expect_same "ascii append drops the final 0x1A" app.expect "$ROOT/app.txt"
rm -f "$ROOT/eof.txt" "$ROOT/app.txt"

# --- hash marks -------------------------------------------------------------
head -c 20000 /dev/urandom >h.bin
{ login; echo binary; echo hash; echo put h.bin; echo bye; } | run_ftp "$SCRATCH/hash" 127.0.0.1 "$PORT"
expect_line "hash toggle" "$SCRATCH/hash" "Hash mark printing on."
expect_line "three marks for 20000 bytes" "$SCRATCH/hash" "###"

# --- mput/mget with wildcards and prompting --------------------------------
mkdir -p mp && cd mp
for n in a b c d; do echo "file $n" >"$n.c"; done
echo "upper" >UP.c
# sorted: UP.c a.c b.c c.c d.c; answers: y, y, n, empty (yes), q
{ login; echo mput '*.c'; echo y; echo y; echo n; echo; echo q; echo bye; } | run_ftp "$SCRATCH/mput" 127.0.0.1 "$PORT"
grep -qF 'mput UP.c (yes|no|quit)? ' "$SCRATCH/mput" && pass "mput asks" || fail "mput asks"
[ -f "$ROOT/up.c" ] && [ -f "$ROOT/a.c" ] && [ ! -f "$ROOT/b.c" ] && [ -f "$ROOT/c.c" ] && [ ! -f "$ROOT/d.c" ] &&
    pass "mput y/y/n/empty/q" || { fail "mput y/y/n/empty/q"; ls "$ROOT"; }
expect_same "mput lower-cases the remote name only" UP.c "$ROOT/up.c"
cd .. && mkdir -p mg && cd mg
{ login; echo mget '*.c'; echo n; echo y; echo q; echo bye; } | run_ftp "$SCRATCH/mget" 127.0.0.1 "$PORT"
[ ! -f a.c ] && [ -f c.c ] && [ ! -f up.c ] && pass "mget n/y/q" || { fail "mget n/y/q"; ls; }
ls ftp[0-9]* >/dev/null 2>&1 && fail "mget left its list file" || pass "mget list file removed"
{ login; echo prompt; echo mget '*.c'; echo bye; } | run_ftp "$SCRATCH/mget2" 127.0.0.1 "$PORT"
expect_line "prompt toggle" "$SCRATCH/mget2" "Interactive mode off."
[ -f a.c ] && [ -f c.c ] && [ -f up.c ] && pass "mget without prompting" || fail "mget without prompting"
cd ..

# --- listings ---------------------------------------------------------------
{ login; echo cd /; echo cd "$ROOT"; echo ls '*.c'; echo ls '*.c' list.txt; echo binary; echo dir a.c dir.txt; echo type; echo bye; } |
    run_ftp "$SCRATCH/ls" -v 127.0.0.1 "$PORT"
expect_line "ls to the screen" "$SCRATCH/ls" "a.c"
printf 'a.c\nc.c\nup.c\n' >list.expect
expect_same "ls to a local file" list.expect list.txt
grep -q -- '-rw-r--r-- .* a.c$' dir.txt && pass "dir to a local file" || fail "dir to a local file"
expect_no_line "listing in binary switches type silently" "$SCRATCH/ls" "200 Switching to ASCII mode."
expect_line "type set back" "$SCRATCH/ls" "Using binary mode to transfer files."

# --- remote file management ------------------------------------------------
{ login; echo mkdir sub; echo cd sub; echo pwd; echo cdup; echo pwd; echo mkdir empty; echo rmdir empty; echo rename a.c sub/z.c; echo delete c.c;
  echo rmdir nothere; echo quote SYST; echo quote "site umask 022"; echo site chmod 600 up.c; echo mdelete '*.c'; echo y; echo bye; } |
    run_ftp "$SCRATCH/mgmt" -v 127.0.0.1 "$PORT"
expect_line "mkdir" "$SCRATCH/mgmt" "257 \"$ROOT/sub\" created"
expect_line "cd" "$SCRATCH/mgmt" "250 Directory successfully changed."
expect_line "pwd in sub" "$SCRATCH/mgmt" "257 \"$ROOT/sub\" is the current directory"
# cdup: the pwd after it (the only one outside sub) shows the parent
in_sub=$(grep -nxF "257 \"$ROOT/sub\" is the current directory" "$SCRATCH/mgmt" | head -1 | cut -d: -f1)
after_cdup=$(grep -nxF "257 \"$ROOT\" is the current directory" "$SCRATCH/mgmt" | head -1 | cut -d: -f1)
[ -n "$in_sub" ] && [ -n "$after_cdup" ] && [ "$after_cdup" -gt "$in_sub" ] &&
    pass "cdup goes to the parent" || { fail "cdup goes to the parent"; sed 's/^/    | /' "$SCRATCH/mgmt"; }
expect_line "mkdir of the empty directory" "$SCRATCH/mgmt" "257 \"$ROOT/empty\" created"
expect_line "rmdir of an empty directory" "$SCRATCH/mgmt" "250 Remove directory operation successful."
[ ! -e "$ROOT/empty" ] && pass "rmdir removed the directory" || fail "rmdir removed the directory"
expect_line "rename asks RNTO" "$SCRATCH/mgmt" "250 Rename successful."
[ -f "$ROOT/sub/z.c" ] && [ ! -f "$ROOT/a.c" ] && pass "rename moved the file" || fail "rename moved the file"
[ ! -f "$ROOT/c.c" ] && pass "delete" || fail "delete"
expect_line "rmdir failure shown" "$SCRATCH/mgmt" "550 Remove directory operation failed."
expect_line "quote" "$SCRATCH/mgmt" "215 UNIX Type: L8"
expect_line "quote site" "$SCRATCH/mgmt" "200 UMASK set to 022"
expect_line "site" "$SCRATCH/mgmt" "200 SITE CHMOD command ok."
[ ! -f "$ROOT/up.c" ] && pass "mdelete" || fail "mdelete"

# --- status and the type table ------------------------------------------------
{ login; echo status; echo type; echo type image; echo type; echo debug; echo tenex; echo type ebcdic;
  echo type foo; echo type ascii x; echo xyz; echo mode; echo form; echo struct; echo debug; echo bye; } |
    run_ftp "$SCRATCH/status" -A 127.0.0.1 "$PORT"
cat >status.expect <<GOLD
Connected to 127.0.0.1.
No proxy connection.
Mode: stream; Type: ascii; Form: non-print; Structure: file
Verbose: off; Bell: off; Prompting: on; Globbing: on
Store unique: off; Receive unique: off
Case: off; CR stripping: on
Ntrans: off
Nmap: off
Hash mark printing: off; Use of PORT cmds: on
Passive mode: auto; EPSV/EPRT on IPv4: on; PASV address: the server's
GOLD
sed -n '/^Connected to/,/^Passive mode/p' "$SCRATCH/status" >status.got
expect_same "status golden output" status.expect status.got
expect_line "type shows the name" "$SCRATCH/status" "Using ascii mode to transfer files."
expect_line "type image" "$SCRATCH/status" "Using image mode to transfer files."
expect_line "debug on" "$SCRATCH/status" "Debugging on (debug=1)."
expect_line "tenex sends L 8" "$SCRATCH/status" "---> TYPE L 8"
expect_line "ebcdic sends E" "$SCRATCH/status" "---> TYPE E"
expect_line "unknown type" "$SCRATCH/status" "foo: unknown mode"
expect_line "type usage" "$SCRATCH/status" "usage: type [ ascii | binary | image | ebcdic | tenex | euc | jis ]"
expect_line "mode" "$SCRATCH/status" "Only stream mode is supported."
expect_line "form" "$SCRATCH/status" "Only non-print format is supported."
expect_line "struct" "$SCRATCH/status" "Only file structure is supported."
expect_line "invalid command" "$SCRATCH/status" "?Invalid command"

# --- runique / sunique --------------------------------------------------------
echo original >keep.txt
echo remote >"$ROOT/keep.txt"
{ login; echo binary; echo runique; echo get keep.txt; echo sunique; echo put keep.txt; echo bye; } | run_ftp "$SCRATCH/uniq" -v 127.0.0.1 "$PORT"
expect_line "runique toggle" "$SCRATCH/uniq" "Receive unique on."
[ "$(cat keep.txt)" = original ] && [ "$(cat keep1.txt)" = remote ] && pass "runique keeps the old file" || fail "runique keeps the old file"
grep -q '^150 FILE: keep.txt.1$' "$SCRATCH/uniq" && [ "$(cat "$ROOT/keep.txt")" = remote ] && pass "sunique sends STOU" || fail "sunique sends STOU"

# --- sendport off -------------------------------------------------------------
{ login; echo sendport; echo get keep.txt port.txt; echo bye; } | run_ftp "$SCRATCH/port" -P -v -d 127.0.0.1 "$PORT"
expect_line "sendport toggle" "$SCRATCH/port" "Use of PORT cmds off."
expect_no_line "no PORT command" "$SCRATCH/port" "---> PORT"
# vsftpd insists on PORT or PASV; the default data port is tried with pyftpdlib.
expect_line "RETR sent without PORT" "$SCRATCH/port" "---> RETR keep.txt"
expect_line "server's refusal shown" "$SCRATCH/port" "425 Use PORT or PASV first."

# --- a sparse file over 4 GiB -------------------------------------------------
truncate -s $(((4 << 30) + 1000)) "$ROOT/sparse.bin"
{ login; echo binary; echo get sparse.bin sparse.bin; echo bye; } | run_ftp "$SCRATCH/sparse" -v 127.0.0.1 "$PORT"
grep -q "^4294968296 bytes received in [0-9.e+-]* seconds ([1-9][0-9]* Kbytes/s)\$" "$SCRATCH/sparse" && pass "4 GiB statistics line" || { fail "4 GiB statistics line"; tail -3 "$SCRATCH/sparse"; }
expect_eq "4 GiB file size" "$(stat -c %s sparse.bin 2>/dev/null)" 4294968296
rm -f sparse.bin "$ROOT/sparse.bin"

finish
