#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs one of them.
#   scripts/fuzz.sh TARGET SECONDS   search for SECONDS, starting from the
#                                    seeds in tests/fuzz/corpus/TARGET
#   scripts/fuzz.sh all 0            replay every seed once (the CI check)
# Besides crashes, an input fails when one run takes longer than the time
# bound, or one allocation or the whole process grows past the memory
# bounds: no file or request may cost more than a fixed amount of work.
# The fuzzing build lets one picture take 64 MiB (CMakeLists.txt); the
# largest legal one costs well under a second here, so 10 s is a finding
# even on a loaded machine, and no single block needs more than 96 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?"usage: scripts/fuzz.sh TARGET|all SECONDS"}
seconds=${2:?"usage: scripts/fuzz.sh TARGET|all SECONDS"}
build=${QUILLO_FUZZ_BUILD:-build-fuzz}
bounds=(-timeout="${QUILLO_FUZZ_TIMEOUT:-10}" -rss_limit_mb=1024 -malloc_limit_mb=96)

clang_version=16
# libstdc++ 12 offers std::expected only to compilers that announce the
# newer concepts, which this clang implements without announcing them.
concepts="-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
  -DCMAKE_CXX_FLAGS="$concepts" \
  -DQUILLO_SANITIZE=ON -DQUILLO_FUZZ=ON -DQUILLO_TESTS=OFF >/dev/null
if [ "$target" = all ]; then
  cmake --build "$build" -j"$(nproc)" --target fuzz_targets
  targets=$(ls tests/fuzz/corpus)
else
  cmake --build "$build" -j"$(nproc)" --target "$target"
  targets=$target
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp
for t in $targets; do
  seeds=tests/fuzz/corpus/$t
  if [ "$seconds" = 0 ]; then
    mapfile -t files < <(find "$seeds" -type f | sort)
    log=$build/replay-$t.log
    if ! "$build/tests/fuzz/$t" "${bounds[@]}" "${files[@]}" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "FAILED: $t"
      exit 1
    fi
    echo "$t: $(grep -c '^Executed' "$log") of ${#files[@]} inputs replayed without a finding"
  else
    # New inputs grow a private corpus; findings land beside it.
    work=$build/corpus/$t findings=$build/findings/$t
    mkdir -p "$work" "$findings"
    "$build/tests/fuzz/$t" "${bounds[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$seeds"
  fi
done
