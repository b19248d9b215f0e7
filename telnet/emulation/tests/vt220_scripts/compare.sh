#!/bin/sh
# Replays a recording (BYTES, MARKS) through this emulator and libvterm and
# compares the screens; every difference must be one listed in EXPECT.
# Usage: compare.sh TOOLS_DIR NAME ROW [colour]
#   fixtures/NAME.bin and NAME.marks; NAME.expect (NAME_colour.expect with
#   colour: a colour display, attributes compared as console colours).
set -eu
tools=$1 name=$2 row=$3 mode=${4:-mono}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/vt220_compare.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
flag="" expect="$here/$name.expect"
if [ "$mode" = colour ]; then flag=--colour expect="$here/${name}_colour.expect"; fi
# NAME_utf8_ROW: a host in a UTF-8 locale, the row in UTF-8 host mode.
utf8=""
case "$name" in *_utf8_*) utf8=--utf8 ;; esac
"$tools/vt220_replay" $flag $utf8 "$here/fixtures/$name.bin" "$here/fixtures/$name.marks" "$row" > "$tmp/ours.txt"
# The ansi row draws lines in the PC font (SGR 11).
font=""; [ "$row" = ansi ] && font=--pc-font
"$tools/vterm_replay" $flag $font $utf8 "$here/fixtures/$name.bin" "$here/fixtures/$name.marks" > "$tmp/vterm.txt"
python3 "$here/compare_screens.py" $flag $utf8 "$tmp/ours.txt" "$tmp/vterm.txt" --expect "$expect"
