#!/usr/bin/env bash
# The JPEG writer's size, time and PSNR per quality against its former
# settings, on the crops bench/batch makes of the 16 largest wallpaper JPEGs.
#   bench/jpeg_encode.sh            # installs what it needs, builds, runs
#   PHOTOS=8 RUNS=5 bench/jpeg_encode.sh
set -euo pipefail
cd "$(dirname "$0")/.."
count=${PHOTOS:-16}

need=()
for p in libvips-dev plasma-workspace-wallpapers; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_BENCH=ON -DQUILLO_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target jpeg_encode_bench >/dev/null
mapfile -t photos < <(find /usr/share/wallpapers -name '*.jpg' -printf '%s %p\n' | sort -rn | head -n "$count" | cut -d' ' -f2-)
echo "${#photos[@]} photos; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
build-bench/bench/jpeg_encode_bench --runs "${RUNS:-3}" "${photos[@]}"
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
