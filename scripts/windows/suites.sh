#!/usr/bin/env bash
# The GoogleTest suites of the core, the browser mode's server with the
# updater, and the shell operations, under wine. The fixtures are named by
# Unix paths, which wine reaches from drive Z:. A suite that hangs is
# stopped and reported as unfinished.
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
# The HEIC and AVIF files the Linux run of the core tests made.
export QUILLO_HEIF_FIXTURES="${QUILLO_HEIF_FIXTURES:-$root/build-test/heif-fixtures}"
ls "$QUILLO_HEIF_FIXTURES"/*.heif >/dev/null 2>&1 ||
  fail "no HEIF files from the Linux run of the core tests in $QUILLO_HEIF_FIXTURES"
for suite in core_tests serve_tests shell_tests; do
  echo "== $suite under wine ($(date +%T))"
  log="$out/$suite.log"
  (cd "$out/cross/tests" && timeout 1200 "$wine" "./$suite.exe" --gtest_brief=1 2>&1) |
    tee "$log" | tail -30 || true
  summary="$(grep -E '^\[  (PASSED|FAILED)  \]' "$log" | head -2 || true)"
  echo "$suite under wine: ${summary:-no summary}"
  grep -q '^\[  FAILED  \]' "$log" && fail "$suite"
  grep -q '^\[  PASSED  \]' "$log" || fail "$suite did not finish"
done
((failures == 0))
