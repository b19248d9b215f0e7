#!/bin/sh
# --help, --version and a bad option, as scripts and packagers call them:
# no terminal (standard input from /dev/null, output to files).
# usage: cli_test.sh VERSION PROGRAM...
set -u
version=$1; shift
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d /tmp/ntkit-cli-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
for prog in "$@"; do
    name=$(basename "$prog")
    "$prog" --help </dev/null >"$tmp/out" 2>"$tmp/err"; rc=$?
    [ "$rc" -eq 0 ] || fail "$name --help: status $rc ($(cat "$tmp/err"))"
    grep -q "Usage: $name" "$tmp/out" || fail "$name --help: no usage on standard output"
    [ ! -s "$tmp/err" ] || fail "$name --help wrote to the error stream: $(cat "$tmp/err")"

    "$prog" --version </dev/null >"$tmp/out" 2>"$tmp/err"; rc=$?
    [ "$rc" -eq 0 ] || fail "$name --version: status $rc"
    [ "$(cat "$tmp/out")" = "$name (ntkit) $version" ] || fail "$name --version printed: $(cat "$tmp/out")"
    grep -q '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "$tmp/out" && fail "$name --version shows a build time"

    # A bad option, unknown or with a value out of range: the status each
    # manual page gives (telnet: 255 after an option error; ftp: 1).
    case $name in telnet) want=255; bads="-Z|-u 9" ;; *) want=1; bads="-Z" ;; esac
    IFS='|'; set -f
    for bad in $bads; do
        unset IFS
        "$prog" $bad </dev/null >"$tmp/out" 2>"$tmp/err"; rc=$?
        [ "$rc" -eq "$want" ] || fail "$name $bad: status $rc, not $want"
        grep -q "Usage: $name" "$tmp/err" || fail "$name $bad: no usage on the error stream"
        [ ! -s "$tmp/out" ] || fail "$name $bad wrote to standard output"
    done
    unset IFS; set +f
done
echo PASS
