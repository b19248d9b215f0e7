#!/bin/sh
# vttest as a live peer: it runs in a pseudo-terminal with the vt220 row as
# its terminal (replies included) and must find the terminal's reports
# right. Usage: vttest_live.sh TOOLS_DIR
set -eu
tools=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../../testing/skip.sh"
command -v vttest >/dev/null || ntk_skip "vttest not installed"
tmp=$(mktemp -d /tmp/vt220_live.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
"$tools/vt220_host" -q 800 "$here/vttest_live.keys" "$tmp/live.bin" "$tmp/live.marks" -- vttest
"$tools/vt220_replay" "$tmp/live.bin" "$tmp/live.marks" > "$tmp/screens.txt"
status=0
check() {  # LABEL TEXT: the screen named LABEL shows TEXT
  if awk -v label="$1" -v text="$2" '
      /^=== / { on = index($0, label) > 0 }
      on && /^t\|/ && index($0, text) { found = 1 }
      END { exit found ? 0 : 1 }' "$tmp/screens.txt"; then
    echo "ok: $1 shows $2"
  else
    echo "FAIL: $1 does not show $2"; status=1
  fi
}
check "m6.3 DSR" 'Report is: <27> [ 0 n  -- means "TERMINAL OK"'
check "m6.4 DA" 'Report is: <27> [ ? 6 2 ; 2 ; 6 ; 8 ; 9 c  VT200 family'
check "m1 leading zeros" 'This is a correct sentence'
exit $status
