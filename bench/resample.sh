#!/usr/bin/env bash
# Our Lanczos-3 shrink and PNG write against libvips on a 5120 x 2880
# wallpaper photo. Installs the comparison packages, builds the benchmark in
# build-bench and prints times and ratios.
#   bench/resample.sh [photo.jpg] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
need_debian_packages libvips-dev plasma-workspace-wallpapers

photo="${1:-}"
if [ -z "$photo" ]; then
  photo="$(find /usr/share/wallpapers -name '5120x2880.jpg' 2>/dev/null | sort | head -n 1)"
fi
[ -n "$photo" ] && [ -f "$photo" ] || { echo "no 5120x2880 JPEG found; pass one" >&2; exit 1; }

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_BENCH=ON -DQUILLO_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target bench_resample
build-bench/bench/bench_resample "$photo" "${2:-15}"
