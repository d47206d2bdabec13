# Sourced by the benches that drive the page: without QUILLO_BIN, builds the page and the
# Release program in build-bench (the fair one to measure) and points QUILLO_BIN at it.
# Expects the repository root as the working folder.
if [ -z "${QUILLO_BIN:-}" ]; then
  (cd ui && npm run build >/dev/null)
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target quillo-thumbnail >/dev/null
  QUILLO_BIN=build-bench/src/cli/quillo-thumbnail
fi
