#!/bin/sh
# Remakes the recordings under fixtures/ (not run by the tests): vttest menus
# 1, 2, 3, 6, 8 on the vt220 row and 1, 2, 3, 6, 7, 8 on the vt100 row; vim
# (plain and with syntax colours), less, top, htop and mc on the vt220 and
# ansi rows (htop and mc also from a UTF-8 locale, and on the vt100 row);
# vim with 16-colour and 256-colour schemes on the ansi row. Needs vttest,
# vim, htop and mc; the tests need only the recordings.
# Usage: record.sh TOOLS_DIR [PROGRAM...]
#   PROGRAM: vttest vim less top vim_syntax htop mc htop_utf8 mc_utf8 vim_16
#   vim_256 (default: all)
set -eu
tools=$1
shift
only=" $* "
want() { [ "$only" = "  " ] || case "$only" in *" $1 "*) true ;; *) false ;; esac; }
cd "$(dirname "$0")"
host="$tools/vt220_host"
here=$(pwd)
# The programs write the terminal's own bytes (acsc line drawing, no UTF-8),
# read no configuration of the user's, and mc lists a directory of fixed
# files at a fixed path.
home=$(mktemp -d /tmp/vt220_record.XXXXXX)
files=/tmp/ntkit-replay
trap 'rm -rf "$home" "$files"' EXIT
rm -rf "$files"
mkdir -p "$files/docs" "$files/src"
cp fixtures/words.txt fixtures/sample.c "$files/"
cp fixtures/sample.c "$files/src/main.c"
printf 'notes\n' >"$files/docs/README"
find "$files" -exec touch -h -d '2026-06-01 12:00' {} +
# mc edits with its own editor.
mkdir -p "$home/.config/mc"
printf '[Midnight-Commander]\nuse_internal_edit=true\n' >"$home/.config/mc/ini"
# ESCDELAY: a lone Escape key is taken as one before the next key comes.
export LC_ALL=C HOME="$home" SHELL=/bin/sh ESCDELAY=100
if want vttest; then
  "$host" -q 500 vttest.keys fixtures/vttest.bin fixtures/vttest.marks -- vttest
  "$host" -t vt100 -q 500 vttest_vt100.keys fixtures/vttest_vt100.bin fixtures/vttest_vt100.marks -- vttest
fi
for row in vt220 ansi; do
  flag=""; [ "$row" = ansi ] && flag=-a
  want less && "$host" $flag -q 500 less.keys "fixtures/less_$row.bin" "fixtures/less_$row.marks" -- less fixtures/words.txt
  want vim && "$host" $flag -q 700 vim.keys "fixtures/vim_$row.bin" "fixtures/vim_$row.marks" -- \
    vim -u NONE -i NONE -N -n fixtures/words.txt
  want top && "$host" $flag -q 700 top.keys "fixtures/top_$row.bin" "fixtures/top_$row.marks" -- top -d 5
  want vim_syntax && "$host" $flag -q 700 vim_syntax.keys "fixtures/vim_syntax_$row.bin" "fixtures/vim_syntax_$row.marks" -- \
    vim -u NONE -i NONE -N -n -c 'syntax on' fixtures/sample.c
  # htop shows only itself and a sleep, sorted by PID, refreshed every 5 s.
  want htop && "$host" $flag -q 700 htop.keys "fixtures/htop_$row.bin" "fixtures/htop_$row.marks" -- \
    sh -c 'sleep 30 & exec htop -d 50 -s PID -p $!,$$'
  want mc && (cd "$files" && "$host" $flag -q 700 "$here/mc.keys" "$here/fixtures/mc_$row.bin" "$here/fixtures/mc_$row.marks" -- \
    mc -u -d)
  # The same from a host in a UTF-8 locale (Unicode line drawing), the row
  # in UTF-8 host mode.
  want htop_utf8 && LC_ALL=C.UTF-8 "$host" $flag -u -q 700 htop.keys "fixtures/htop_utf8_$row.bin" "fixtures/htop_utf8_$row.marks" -- \
    sh -c 'sleep 30 & exec htop -d 50 -s PID -p $!,$$'
  want mc_utf8 && (cd "$files" && LC_ALL=C.UTF-8 "$host" $flag -u -q 700 "$here/mc.keys" "$here/fixtures/mc_utf8_$row.bin" \
    "$here/fixtures/mc_utf8_$row.marks" -- mc -u -d)
done
# htop and mc on the vt100 row (line drawing through G1 and SO/SI).
want htop && "$host" -t vt100 -q 700 htop.keys fixtures/htop_vt100.bin fixtures/htop_vt100.marks -- \
  sh -c 'sleep 30 & exec htop -d 50 -s PID -p $!,$$'
want mc && (cd "$files" && "$host" -t vt100 -q 700 "$here/mc.keys" "$here/fixtures/mc_vt100.bin" "$here/fixtures/mc_vt100.marks" -- \
  mc -u -d)
# The 16 colours (SGR 90-97, 100-107) and a 256-colour scheme through the
# extended SGR forms (38;5;n, 48;5;n), on the ansi row.
if want vim_16; then
  "$host" -a -q 700 vim_syntax.keys fixtures/vim_16_ansi.bin fixtures/vim_16_ansi.marks -- \
    vim -u NONE -i NONE -N -n -c 'set t_Co=16' -c 'syntax on' -c 'colorscheme elflord' fixtures/sample.c
fi
if want vim_256; then
  "$host" -a -q 700 vim_syntax.keys fixtures/vim_256_ansi.bin fixtures/vim_256_ansi.marks -- \
    vim -u NONE -i NONE -N -n -c 'set t_Co=256' -c 'let &t_AF="\e[38;5;%dm"' -c 'let &t_AB="\e[48;5;%dm"' \
    -c 'syntax on' -c 'colorscheme habamax' fixtures/sample.c
fi
