#!/bin/bash
# ftp:// URLs and user@host on the command line, against vsftpd (a user
# with a password) and the scripted server (anonymous login).
. "$(dirname "$0")/lib.sh"
SRV="$SCRATCH/srv"
read -r PORT USER PASS < <("$SRC_DIR/testing/peers/vsftpd_ftp.sh" "$SRV") || { echo "no vsftpd"; exit 1; }
PIDS="$(cat "$SRV/vsftpd.pid")"
ROOT="$SRV/root"
mkdir -p "$ROOT/pub/sub dir" "$SCRATCH/w"
head -c 200000 /dev/urandom >"$ROOT/pub/file.bin"
echo "spaced" >"$ROOT/pub/sub dir/a b.txt"
chown -R "$USER" "$ROOT/pub"
cd "$SCRATCH/w"

# A file: fetched into the current directory, then ftp ends with status 0.
run_ftp "$SCRATCH/get.out" -v "ftp://$USER:$PASS@127.0.0.1:$PORT/pub/file.bin" </dev/null
expect_same "get of a file" "$ROOT/pub/file.bin" file.bin
expect_eq "status after the get" "$(cat "$SCRATCH/get.out.rc")" 0
no_prompt() { if grep -qF "Name (" "$2"; then fail "$1"; else pass "$1"; fi; }
no_prompt "no name prompt" "$SCRATCH/get.out"
# Escapes decode; the name with blanks is one name.
run_ftp "$SCRATCH/esc.out" "ftp://$USER:$PASS@127.0.0.1:$PORT/pub/sub%20dir/a%20b.txt" </dev/null
[ "$(cat "a b.txt" 2>/dev/null)" = spaced ] && pass "escaped names" || fail "escaped names"
# A missing file: status 1.
run_ftp "$SCRATCH/miss.out" "ftp://$USER:$PASS@127.0.0.1:$PORT/pub/none.bin" </dev/null
expect_eq "status after a failed get" "$(cat "$SCRATCH/miss.out.rc")" 1
# A directory: cd there, then the prompt reads the commands.
echo pwd | run_ftp "$SCRATCH/dir.out" -v "ftp://$USER:$PASS@127.0.0.1:$PORT/pub/"
expect_line "cd into the directory" "$SCRATCH/dir.out" "257 \"$ROOT/pub\" is the current directory"
# A user without a password: asked for it.
printf '%s\npwd\n' "$PASS" | run_ftp "$SCRATCH/nopw.out" -v "ftp://$USER@127.0.0.1:$PORT/"
expect_line "password asked, login done" "$SCRATCH/nopw.out" "230 Login successful."
# A bad URL: refused without echoing it (it may hold a password).
run_ftp "$SCRATCH/bad.out" "ftp://$USER:$PASS@127.0.0.1:99999/" </dev/null
expect_line "bad port refused" "$SCRATCH/bad.out" "ftp: bad URL: bad port"
if grep -qF "$PASS" "$SCRATCH/bad.out"; then fail "password shown"; else pass "password not shown"; fi

# A URL's file name gets mget's safe-name check: refused before any
# connection, status 1, nothing of the file on the terminal.
printf '\033]0;owned\007raw bytes\n' >"$ROOT/pub/-"
chown "$USER" "$ROOT/pub/-"
while IFS='|' read -r what path want; do
    run_ftp "$SCRATCH/unsafe.out" "ftp://$USER:$PASS@127.0.0.1:$PORT/$path" </dev/null
    expect_eq "$what: status 1" "$(cat "$SCRATCH/unsafe.out.rc")" 1
    expect_line "$what: refused" "$SCRATCH/unsafe.out" "$want"
    if grep -qaF 'raw bytes' "$SCRATCH/unsafe.out"; then fail "$what: file shown"; else pass "$what: file not shown"; fi
    if grep -qF '230 Login' "$SCRATCH/unsafe.out"; then fail "$what: logged in first"; else pass "$what: no connection"; fi
done <<'CASES'
standard output|pub/-|-: name of standard output, skipped
parent directory|pub/..|..: ".." in file name, skipped
backslash absolute|pub/%5Cetc|\etc: absolute file name, skipped
drive|pub/c:x|c:x: drive in file name, skipped
C1 control|pub/a%C2%9Bb|a\xc2\x9bb: control characters in file name, skipped
CASES
[ ! -e ./- ] && pass "nothing written" || fail "something written"

# user@host: no name prompt, the password is asked.
printf '%s\npwd\nbye\n' "$PASS" | run_ftp "$SCRATCH/at.out" -v "$USER@127.0.0.1" "$PORT"
expect_line "user@host logs in" "$SCRATCH/at.out" "230 Login successful."
no_prompt "user@host: no name prompt" "$SCRATCH/at.out"

# Anonymous: the scripted server takes any login and shows what it got.
start_hostile plain
run_ftp "$SCRATCH/anon.out" -d "ftp://127.0.0.1:$HPORT/ok.txt" </dev/null
expect_line "anonymous user" "$SCRATCH/anon.out" "---> USER anonymous"
[ "$(cat ok.txt 2>/dev/null)" = "ok file" ] && pass "anonymous get" || fail "anonymous get"
finish
