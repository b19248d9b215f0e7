# A test whose dependency is missing (source this file). On a developer's
# machine the test is skipped and the reason noted for the end of
# scripts/test; in CI (CI=true) it fails, since every dependency is
# installed there by scripts/install-deps and a skip would look green.
#
#   ntk_skip REASON        the whole test cannot run: exit 77 (ctest's skip)
#   ntk_skip_part REASON   one part cannot run: noted, and the script goes on
#
# The note goes to $NTKIT_SKIP_LOG when scripts/test sets it.

ntk_skip_note() {
  [ -n "${NTKIT_SKIP_LOG:-}" ] && printf '%s: %s\n' "${NTK_TEST_NAME:-$(basename "$0")}" "$1" >>"$NTKIT_SKIP_LOG"
  return 0
}

ntk_skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: missing test dependency: $1"
    exit 1
  fi
  echo "SKIP: $1"
  ntk_skip_note "$1"
  exit 77
}

ntk_skip_part() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: missing test dependency: $1"
    exit 1
  fi
  echo "skip: $1"
  ntk_skip_note "$1"
}
