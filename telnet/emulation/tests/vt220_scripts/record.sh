#!/bin/sh
# Remakes the recordings under fixtures/ (not run by the tests): vttest menus
# 1, 2, 3, 6, 8 on the vt220 row and 1, 2, 3, 6, 7, 8 on the vt100 row; vim,
# less and top on the vt220 and ansi rows.
# Usage: record.sh TOOLS_DIR
set -eu
tools=$1
cd "$(dirname "$0")"
host="$tools/vt220_host"
"$host" -q 500 vttest.keys fixtures/vttest.bin fixtures/vttest.marks -- vttest
"$host" -t vt100 -q 500 vttest_vt100.keys fixtures/vttest_vt100.bin fixtures/vttest_vt100.marks -- vttest
for row in vt220 ansi; do
  flag=""; [ "$row" = ansi ] && flag=-a
  "$host" $flag -q 500 less.keys "fixtures/less_$row.bin" "fixtures/less_$row.marks" -- less fixtures/words.txt
  "$host" $flag -q 700 vim.keys "fixtures/vim_$row.bin" "fixtures/vim_$row.marks" -- vim -u NONE -i NONE -N -n fixtures/words.txt
  "$host" $flag -q 700 top.keys "fixtures/top_$row.bin" "fixtures/top_$row.marks" -- top -d 5
done
