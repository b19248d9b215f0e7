#!/bin/sh
# The skip helpers as CI and a developer meet them: in CI a missing
# dependency fails its test; elsewhere it skips (ctest's 77) and notes the
# reason for the end of scripts/test; a part skipped goes on, noted.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/ntk-skip-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', want '$3'"; fail=1; fi; }

CI=true sh "$here/missing_dependency.sh" probe_test "no probe" >"$work/ci.out" 2>&1
check "CI: a missing dependency fails" "$?" 1
check "CI: the reason is shown" "$(cat "$work/ci.out")" "FAIL: missing test dependency: no probe"

CI= NTKIT_SKIP_LOG="$work/log" sh "$here/missing_dependency.sh" probe_test "no probe" >/dev/null 2>&1
check "elsewhere: skipped (77)" "$?" 77
check "elsewhere: the reason is noted" "$(cat "$work/log")" "probe_test: no probe"

cat >"$work/part.sh" <<PART
. "$here/skip.sh"
ntk_skip_part "one part"
echo went-on
PART
out=$(CI= NTKIT_SKIP_LOG="$work/log2" NTK_TEST_NAME=part sh "$work/part.sh")
check "elsewhere: a skipped part goes on" "$(echo "$out" | tail -1)" went-on
check "elsewhere: the part is noted" "$(cat "$work/log2")" "part: one part"
CI=true sh "$work/part.sh" >/dev/null 2>&1
check "CI: a skipped part fails" "$?" 1
exit $fail
