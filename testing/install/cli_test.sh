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

    # A bad option: ftp knows no -Z; telnet takes unknown words for host
    # names, so its bad option is a value out of range.
    case $name in telnet) bad="-u 9" ;; *) bad="-Z" ;; esac
    "$prog" $bad </dev/null >"$tmp/out" 2>"$tmp/err"; rc=$?
    [ "$rc" -eq 1 ] || fail "$name $bad: status $rc"
    grep -q "Usage: $name" "$tmp/err" || fail "$name $bad: no usage on the error stream"
    [ ! -s "$tmp/out" ] || fail "$name $bad wrote to standard output"
done
echo PASS
