#!/usr/bin/env bash
# Runs every test: the core under AddressSanitizer and UBSan, the window's
# smoke check under a virtual display, the page's unit tests and the page
# driven in chromium against the program in serve mode, then the Windows
# build under wine, checked against this machine's program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The program embeds the built page, so it is built first.
(cd ui && npm run build)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
# The HEIC and AVIF files the core tests make are kept for the Windows
# build's run of the same tests, which can decode them but not make them.
export QUILLO_HEIF_FIXTURES="$PWD/build-test/heif-fixtures"
rm -rf "$QUILLO_HEIF_FIXTURES"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)"

# Every fuzzing seed and kept finding, run once through its target: a
# regression check, not a search.
bash scripts/fuzz.sh all 0

UBSAN_OPTIONS=print_stacktrace=1 \
  bash tests/shell/window_smoke.sh build-test/src/cli/quillo-thumbnail test-artifacts/window.png

(cd ui && npm test)
(cd ui && npm run e2e)

# Last, as it needs the program above for its reference outputs.
bash scripts/windows/test.sh
