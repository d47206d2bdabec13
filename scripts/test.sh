#!/usr/bin/env bash
# Runs every test: the core under AddressSanitizer and UBSan, then the
# window's smoke check under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The program embeds the built page, so it is built first. Without the
# page's sources the window is still checked, on a small stand-in page.
page_dir="$PWD/ui/dist"
if [ -f ui/package.json ]; then
  (cd ui && npm run build)
else
  page_dir="$PWD/tests/fixtures/page"
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_SANITIZE=ON \
  -DQUILLO_PAGE_DIR="$page_dir" >/dev/null
cmake --build build-test -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)"

UBSAN_OPTIONS=print_stacktrace=1 \
  bash tests/shell/window_smoke.sh build-test/src/cli/quillo-thumbnail test-artifacts/window.png
