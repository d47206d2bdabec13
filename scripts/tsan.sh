#!/usr/bin/env bash
# Builds the tests that share work between threads (the batch export, the
# animation build) under ThreadSanitizer and runs them, the command-line
# ones left out.
#
# The checker only sees synchronisation compiled for it. Against the packaged
# oneTBB every hand-over between its workers looks like a race (hundreds of
# reports, none of them real), so oneTBB is built once from Debian's own
# source with the checker, into a prefix outside the clone keyed by this
# script's hash, and the tests link that one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
build=${QUILLO_TSAN_BUILD:-build-tsan}
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

key="$(sha256sum scripts/tsan.sh | cut -c1-16)"
tbb_prefix="${QUILLO_TSAN_CACHE:-/var/cache/quillo-tsan}/$key"
if [[ ! -f "$tbb_prefix/.complete" ]]; then
  work="$tbb_prefix-src"
  rm -rf "$work" "$tbb_prefix"
  mkdir -p "$work"
  unpack_debian_sources "$work" onetbb
  cmake -S "$(find "$work" -maxdepth 1 -type d -name 'onetbb-*' | head -1)" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTBB_SANITIZE=thread -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF \
    -DTBBMALLOC_BUILD=OFF -DCMAKE_INSTALL_PREFIX="$tbb_prefix" "${launcher[@]}" >/dev/null
  nice cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
  touch "$tbb_prefix/.complete"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_TSAN=ON \
  -DTBB_DIR="$tbb_prefix/lib/cmake/TBB" "${launcher[@]}" >/dev/null
nice cmake --build "$build" -j"$jobs" --target core_tsan_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$build/tests/core_tsan_tests" --gtest_filter='-ExportCli.*:*CommandLine*'
