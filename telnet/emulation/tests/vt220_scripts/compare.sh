#!/bin/sh
# Replays a recording (BYTES, MARKS) through this emulator and libvterm and
# compares the screens; every difference must be one listed in EXPECT.
# Usage: compare.sh TOOLS_DIR NAME ROW   (fixtures/NAME.bin, NAME.marks, NAME.expect)
set -eu
tools=$1 name=$2 row=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/vt220_compare.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
"$tools/vt220_replay" "$here/fixtures/$name.bin" "$here/fixtures/$name.marks" "$row" > "$tmp/ours.txt"
"$tools/vterm_replay" "$here/fixtures/$name.bin" "$here/fixtures/$name.marks" > "$tmp/vterm.txt"
python3 "$here/compare_screens.py" "$tmp/ours.txt" "$tmp/vterm.txt" --expect "$here/$name.expect"
