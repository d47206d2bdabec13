#!/usr/bin/env bash
# Builds the tests that share work between threads (the batch export, the
# animation build) under ThreadSanitizer and runs them, the command-line
# ones left out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUILLO_TSAN_BUILD:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_TSAN=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target core_tsan_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$build/tests/core_tsan_tests" --gtest_filter='-ExportCli.*:*CommandLine*'
