#!/usr/bin/env bash
# The Windows build's tests, under wine, stage by stage: the GoogleTest
# suites (suites.sh), the command line on real photos compared file for file
# with this machine's own build (compare_outputs.sh), the installer round
# trip (installer_round_trip.sh), the first start of the installed program
# in a fresh prefix (first_start.sh), and the browser mode answering
# chromium (serve_round_trip.mjs).
# Needs the Linux program built first (scripts/test.sh does that); it is
# the reference the Windows outputs must equal.
#   QUILLO_WINDOWS_SKIP="reason"  skips this step, saying so (never silent).
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
cd "$root"
if [[ -n "${QUILLO_WINDOWS_SKIP:-}" ]]; then
  echo "Windows tests SKIPPED: $QUILLO_WINDOWS_SKIP"
  exit 0
fi
start=$SECONDS
export QUILLO_LINUX_BIN="$root/${QUILLO_BIN:-build-test/src/cli/quillo-thumbnail}"
[[ -x "$QUILLO_LINUX_BIN" ]] || { echo "no Linux program at $QUILLO_LINUX_BIN: build it first" >&2; exit 1; }

bash "$here/build.sh" --tests
# A step that stops the script unexpectedly says which.
trap 'echo "FAILED: Windows tests stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
[[ -d "$WINEPREFIX" ]] || { echo "== wine prefix" >&2; "$wine" wineboot --init >/dev/null 2>&1; }
# Every process under wine has the same small id, so the scratch folders
# the tests name after it would meet last run's (some read-only) ones.
wine_temp="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
chmod -R u+w "$wine_temp" 2>/dev/null || true
rm -rf "$wine_temp"/quillo-* "$wine_temp"/nimbet-*

bash "$here/suites.sh" || fail "test suites under wine"
bash "$here/compare_outputs.sh" || fail "command line on photos"
bash "$here/installer_round_trip.sh" || fail "installer round trip"
echo "== first start from the installer, in a fresh prefix ($(date +%T))"
bash "$here/first_start.sh" || fail "first start"
echo "== browser mode under wine, driven by chromium ($(date +%T))"
QUILLO_EXE="$exe" WINE="$wine" node "$here/serve_round_trip.mjs" || fail "browser mode round trip"

echo "Windows tests: $((SECONDS - start)) s, $failures failed"
((failures == 0)) || exit 1
