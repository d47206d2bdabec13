#!/usr/bin/env bash
# Wall time of `quillo-thumbnail info` over real wallpapers, beside djpeg
# decoding the same JPEGs. Run by hand; never part of the tests.
#   bash bench/probe.sh            all cores
#   RUNS=5 bash bench/probe.sh     more repetitions (best run is kept)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
need_debian_packages plasma-workspace-wallpapers libjpeg-turbo-progs

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target quillo-thumbnail >/dev/null
cli=build-bench/src/cli/quillo-thumbnail

mapfile -t jpegs < <(find /usr/share/wallpapers -type f -iname '*.jpg' | sort)
mapfile -t pngs < <(find /usr/share/wallpapers -type f -iname '*.png' | sort)
runs=${RUNS:-3}

# Best wall time in seconds over $runs runs of the given command.
best() {
  local best_ns=0
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    local ns=$((end - start))
    if [ "$best_ns" -eq 0 ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

djpeg_all() { for f in "${jpegs[@]}"; do djpeg "$f" >/dev/null; done; }
one_core() { taskset -c 0 "$@"; }

pixels=$(python3 - "${jpegs[@]}" <<'PY'
import struct, sys
total = 0
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF: break
        m = data[i + 1]
        if 0xC0 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC):
            h, w = struct.unpack('>HH', data[i + 5:i + 9]); total += w * h; break
        i += 2 + struct.unpack('>H', data[i + 2:i + 4])[0]
print(total)
PY
)

echo "files: ${#jpegs[@]} JPEG ($((pixels / 1000000)) megapixels), ${#pngs[@]} PNG; best of $runs runs; $(nproc) cores"
t_djpeg=$(best djpeg_all)
t_info_jpeg=$(best "$cli" info "${jpegs[@]}")
t_info_jpeg_1=$(best one_core "$cli" info "${jpegs[@]}")
t_djpeg_1=$(best one_core bash -c 'for f in "$@"; do djpeg "$f" >/dev/null; done' _ "${jpegs[@]}")
t_info_all=$(best "$cli" info "${jpegs[@]}" "${pngs[@]}")
printf '%-40s %8ss\n' "djpeg, JPEGs, one after another" "$t_djpeg"
printf '%-40s %8ss  ratio %s\n' "info, JPEGs" "$t_info_jpeg" \
  "$(awk -v a="$t_info_jpeg" -v b="$t_djpeg" 'BEGIN { printf "%.2f", a / b }')"
printf '%-40s %8ss\n' "djpeg, JPEGs, one core" "$t_djpeg_1"
printf '%-40s %8ss  ratio %s\n' "info, JPEGs, one core" "$t_info_jpeg_1" \
  "$(awk -v a="$t_info_jpeg_1" -v b="$t_djpeg_1" 'BEGIN { printf "%.2f", a / b }')"
printf '%-40s %8ss\n' "info, JPEGs and PNGs" "$t_info_all"
