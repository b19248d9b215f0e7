#!/bin/bash
# Resumed transfers (RFC 3659 REST STREAM, SIZE, MDTM) against pyftpdlib: a
# data connection the server resets at 40 %, then reget / reput; a server
# without REST, where a put goes on with APPE; restart, size, modtime, newer.
. "$(dirname "$0")/lib.sh"
PY=/usr/bin/python3
start_server() {  # start_server MODE NAME -> SPORT, serves $SCRATCH/NAME
    local root="$SCRATCH/$2"
    mkdir -p "$root"
    rm -f "$SCRATCH/$2.port"
    "$PY" "$SRC_DIR/testing/peers/pyftpdlib_ftp.py" "$root" "$SCRATCH/$2.port" "$1" >"$SCRATCH/$2.log" 2>&1 &
    PIDS="$PIDS $!"
    for i in $(seq 1 600); do [ -f "$SCRATCH/$2.port" ] && break; sleep 0.1; done
    SPORT=$(cat "$SCRATCH/$2.port")
}
login() { printf 'user\npw\n'; }
size_of() { stat -c %s "$1"; }
hashes() { tr -cd '#' <"$1" | wc -c; }

head -c $((8 << 20)) /dev/urandom >"$SCRATCH/big.bin"
SIZE=$(size_of "$SCRATCH/big.bin")

# --- get cut at 40 %, then reget: passive and active ------------------------------
for pm in on off; do
    start_server cut-once "get-$pm"
    cp "$SCRATCH/big.bin" "$SCRATCH/get-$pm/big.bin"
    mkdir -p "$SCRATCH/cl-$pm" && cd "$SCRATCH/cl-$pm"
    { login; echo "passive $pm"; echo get big.bin; echo bye; } | run_ftp "$SCRATCH/get-$pm.out" -v 127.0.0.1 "$SPORT"
    part=$(size_of big.bin)
    if [ "$part" -gt 0 ] && [ "$part" -lt "$SIZE" ]; then pass "get cut short ($pm): $part of $SIZE"; else fail "get cut short ($pm): $part"; fi
    { login; echo "passive $pm"; echo hash; echo reget big.bin; echo bye; } | run_ftp "$SCRATCH/reget-$pm.out" -v -d 127.0.0.1 "$SPORT"
    expect_line "REST sent at the local size ($pm)" "$SCRATCH/reget-$pm.out" "---> REST $part"
    expect_same "reget completes the file ($pm)" "$SCRATCH/big.bin" big.bin
    moved=$((SIZE - part))

    grep -q "^$moved bytes received in" "$SCRATCH/reget-$pm.out" && pass "moved $moved bytes ($pm)" || fail "moved $moved bytes ($pm)"
    # One mark per 8192 bytes moved since the restart point, and one for the rest.
    expect_eq "hash marks from the restart point ($pm)" "$(hashes "$SCRATCH/reget-$pm.out")" $(((moved + 8191) / 8192))
    { login; echo reget big.bin; echo bye; } | run_ftp "$SCRATCH/again-$pm.out" -v 127.0.0.1 "$SPORT"
    expect_line "a complete copy is left alone ($pm)" "$SCRATCH/again-$pm.out" "big.bin is complete ($SIZE bytes); nothing to receive."
done

# --- put cut after 3 MiB, then reput with REST + STOR ---------------------------------
export PYFTPD_CUT_BYTES=$((3 << 20))
start_server cut-once put
cd "$SCRATCH"
{ login; echo put big.bin up.bin; echo bye; } | run_ftp "$SCRATCH/put.out" -v 127.0.0.1 "$SPORT"
rpart=$(size_of "$SCRATCH/put/up.bin")
if [ "$rpart" -lt "$SIZE" ]; then pass "put cut short: $rpart of $SIZE"; else fail "put cut short: $rpart"; fi
{ login; echo reput big.bin up.bin; echo bye; } | run_ftp "$SCRATCH/reput.out" -v -d 127.0.0.1 "$SPORT"
expect_line "REST sent at the remote size" "$SCRATCH/reput.out" "---> REST $rpart"
expect_line "then STOR" "$SCRATCH/reput.out" "---> STOR up.bin"
expect_same "reput completes the remote file" "$SCRATCH/big.bin" "$SCRATCH/put/up.bin"

# --- a server without REST: reput appends, reget is refused ---------------------------
start_server cut-once-no-rest norest
{ login; echo put big.bin up.bin; echo bye; } | run_ftp "$SCRATCH/put2.out" -v 127.0.0.1 "$SPORT"
rpart=$(size_of "$SCRATCH/norest/up.bin")
{ login; echo reput big.bin up.bin; echo bye; } | run_ftp "$SCRATCH/reput2.out" -v -d 127.0.0.1 "$SPORT"
expect_line "the fallback is told" "$SCRATCH/reput2.out" \
    "The server does not restart a store; appending at $rpart instead."
expect_line "APPE sent" "$SCRATCH/reput2.out" "---> APPE up.bin"
expect_same "append completes the remote file" "$SCRATCH/big.bin" "$SCRATCH/norest/up.bin"
head -c 1000 "$SCRATCH/big.bin" >"$SCRATCH/norest-part.bin"
cp "$SCRATCH/big.bin" "$SCRATCH/norest/big.bin"
{ login; echo reget big.bin norest-part.bin; echo bye; } | run_ftp "$SCRATCH/reget2.out" -v 127.0.0.1 "$SPORT"
expect_line "reget refused without REST" "$SCRATCH/reget2.out" "The server does not restart transfers; not started."
expect_eq "the partial copy is untouched" "$(size_of "$SCRATCH/norest-part.bin")" 1000

# --- restart N, size, modtime, newer ----------------------------------------------
start_server plain plain
cp "$SCRATCH/big.bin" "$SCRATCH/plain/big.bin"
touch -d '2020-02-29 12:34:56 UTC' "$SCRATCH/plain/big.bin"
mkdir -p "$SCRATCH/cl3" && cd "$SCRATCH/cl3"
# A local copy whose tail is wrong: restart keeps the first 5000 bytes only.
head -c 5000 "$SCRATCH/big.bin" >r.bin
head -c 7000 /dev/zero >>r.bin
head -c 100 "$SCRATCH/big.bin" >short.bin
{ login; echo restart 5000; echo get big.bin r.bin; echo restart 200; echo get big.bin short.bin;
  echo restart x; echo size big.bin; echo modtime big.bin; echo size nosuch; } |
    run_ftp "$SCRATCH/misc.out" -v 127.0.0.1 "$SPORT"
expect_line "restart armed" "$SCRATCH/misc.out" "Restarting at 5000; the next get or put starts there."
expect_same "get after restart 5000" "$SCRATCH/big.bin" r.bin
expect_line "restart past the local end refused" "$SCRATCH/misc.out" \
    "short.bin has 100 bytes, fewer than the restart point 200."
expect_eq "short copy untouched" "$(size_of short.bin)" 100
expect_line "restart takes numbers only" "$SCRATCH/misc.out" "restart: x: not a byte count."
expect_line "size" "$SCRATCH/misc.out" "$(printf 'big.bin\t%s' "$SIZE")"
expect_line "modtime" "$SCRATCH/misc.out" "$(printf 'big.bin\t2020-02-29 12:34:56 UTC')"
grep -q '^550 ' "$SCRATCH/misc.out" && pass "size of a missing file shows the error" || fail "size of a missing file"
# ASCII type: offsets on the wire are not file offsets.
{ login; echo ascii; echo reget big.bin r.bin; echo bye; } | run_ftp "$SCRATCH/ascii.out" -v 127.0.0.1 "$SPORT"
expect_line "reget in ascii type refused" "$SCRATCH/ascii.out" 'Restarting needs binary (image) type; use "binary" first.'

cp "$SCRATCH/big.bin" new.bin  # local copy newer than the remote file
head -c 10 /dev/zero >old.bin && touch -d '2001-01-01 UTC' old.bin
{ login; echo newer big.bin new.bin; echo newer big.bin old.bin; echo newer big.bin fresh.bin; echo bye; } |
    run_ftp "$SCRATCH/newer.out" -v 127.0.0.1 "$SPORT"
expect_line "newer skips a newer local copy" "$SCRATCH/newer.out" "new.bin is not older than big.bin; not received."
expect_same "newer fetches over an older copy" "$SCRATCH/big.bin" old.bin
expect_same "newer fetches a missing file" "$SCRATCH/big.bin" fresh.bin
expect_eq "the copy takes the remote time" "$(stat -c %Y old.bin)" "$(stat -c %Y "$SCRATCH/plain/big.bin")"
{ login; echo newer big.bin old.bin; echo bye; } | run_ftp "$SCRATCH/newer2.out" -v 127.0.0.1 "$SPORT"
expect_line "a second newer has nothing to do" "$SCRATCH/newer2.out" "old.bin is not older than big.bin; not received."
finish
