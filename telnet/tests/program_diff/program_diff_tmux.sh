#!/bin/sh
# htop, mc, vim, less, man, dialog and w3m drawn by tmux and by the
# installed telnet (a fresh prefix, no ETC) on a loopback telnet server,
# for each VT row: no character may differ (Unicode text included: East
# Asian wide characters, combining marks, characters outside the code
# page), and no rendition apart from what the console colour model makes
# of it.
# usage: program_diff_tmux.sh BUILD_DIR SOURCE_DIR ROW COLSxROWS...
set -u
build=$1
src=$2
row=$3
shift 3
sizes=""
for s in "$@"; do sizes="$sizes --size $s"; done
. "$src/testing/skip.sh"
for p in tmux python3 htop mc vim less man dialog w3m clear inetutils-inetd; do
  command -v "$p" >/dev/null || ntk_skip "no $p (testing/deps/program_diff.txt)"
done
[ -x /usr/sbin/telnetd ] || ntk_skip "no inetutils-telnetd"
prefix=$(mktemp -d /tmp/program-diff-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || { cat "$prefix/install.log"; exit 1; }
# shellcheck disable=SC2086
python3 "$src/telnet/tests/program_diff/program_diff.py" --telnet "$prefix/bin/telnet" --row "$row" \
  $sizes --show --require-zero all:chars,all:rend_other
