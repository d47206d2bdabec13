#!/usr/bin/env bash
# Side-by-side figures for building a 60-scene 1000 x 1000 animated GIF from
# real photos: `quillo-thumbnail animate` against ImageMagick and ffmpeg, all
# three fed the same scene PNGs. Prints wall time, CPU time, file size and
# the mean PSNR of the decoded frames against the scenes (frames that came
# out exact are left out of the mean and counted instead).
#
#   bench/animate.sh            # SCENES=60 RUNS=3 by default
#   SCENES=20 RUNS=1 bench/animate.sh
#   QUILLO_BIN=build-rel/src/cli/quillo-thumbnail bench/animate.sh  # skip the build
set -euo pipefail
cd "$(dirname "$0")/.."

SCENES=${SCENES:-60}
RUNS=${RUNS:-3}
SIDE=1000
OUT=bench/out/animate
# QUILLO_BIN=path measures a program built elsewhere (Release) instead.
QUILLO=${QUILLO_BIN:-build-bench/src/cli/quillo-thumbnail}

need=()
command -v /usr/bin/convert >/dev/null 2>&1 || need+=(imagemagick)
command -v ffmpeg >/dev/null 2>&1 || need+=(ffmpeg)
[ -d /usr/share/wallpapers ] && dpkg -s plasma-workspace-wallpapers >/dev/null 2>&1 ||
  need+=(plasma-workspace-wallpapers)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]}" >&2
  apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi
IM=/usr/bin/convert
COMPARE=/usr/bin/compare

if [ -z "${QUILLO_BIN:-}" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target quillo-thumbnail >/dev/null
fi

rm -rf "$OUT"
mkdir -p "$OUT/scenes"

# Real photos, largest first, cycled until there are enough scenes.
mapfile -t photos < <(find /usr/share/wallpapers -path '*/contents/images/*' \
  \( -name '*.jpg' -o -name '*.png' \) -size +300k | sort)
[ ${#photos[@]} -gt 0 ] || { echo "no wallpapers found" >&2; exit 1; }
for ((i = 1; i <= SCENES; i++)); do
  src=${photos[$(((i - 1) % ${#photos[@]}))]}
  "$IM" "$src" -resize "${SIDE}x${SIDE}^" -gravity center -extent "${SIDE}x${SIDE}" \
    -strip "PNG24:$OUT/scenes/scene_$(printf %03d "$i").png"
done
echo "$SCENES scenes of ${SIDE}x${SIDE} from ${#photos[@]} wallpapers"

scenes=("$OUT"/scenes/scene_*.png)

run_quillo() {
  # A fresh temporary folder, so the photo previews are made every run as the
  # page would on first load.
  local tmp
  tmp=$(mktemp -d)
  TMPDIR=$tmp "$QUILLO" animate --out "$OUT/quillo.gif" --size "${SIDE}x${SIDE}" --delay 100 \
    "${scenes[@]}" >/dev/null 2>&1
  rm -rf "$tmp"
}
run_magick() {
  "$IM" -delay 10 -loop 0 "${scenes[@]}" -dither FloydSteinberg -colors 256 "$OUT/magick.gif"
}
run_ffmpeg() {
  ffmpeg -v error -y -framerate 10 -start_number 1 -i "$OUT/scenes/scene_%03d.png" \
    -filter_complex "[0:v]split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1" \
    -loop 0 "$OUT/ffmpeg.gif"
}

# Wall and CPU (user + system) seconds of the run with the median wall time
# over RUNS runs. The machine is shared, so the CPU time is the steadier
# figure; the wall time is what a user waits.
time_it() {
  local runs=() line
  for ((r = 0; r < RUNS; r++)); do
    line=$( { TIMEFORMAT='%R %U %S'; time "$1" 2>/dev/null; } 2>&1)
    runs+=("$line")
  done
  printf '%s\n' "${runs[@]}" | sort -g |
    awk '{ w[NR] = $1; c[NR] = $2 + $3 } END { m = int((NR + 1) / 2); print w[m], c[m] }'
}

# Mean PSNR (dB) of each decoded frame against its scene.
mean_psnr() {
  local gif=$1 dir
  dir=$(mktemp -d)
  "$IM" "$gif" -coalesce "$dir/f_%03d.png"
  local frames=("$dir"/f_*.png)
  if [ ${#frames[@]} -ne "$SCENES" ]; then
    echo "frames:${#frames[@]}"
    rm -rf "$dir"
    return
  fi
  local i=0 v
  for f in "${frames[@]}"; do
    v=$("$COMPARE" -metric PSNR "$f" "${scenes[$i]}" null: 2>&1 || true)
    echo "${v%% *}"
    i=$((i + 1))
  done | awk '
    # An exact frame has no finite PSNR ("inf"); it would swamp the mean, so
    # it is counted apart.
    tolower($1) ~ /inf/ { exact++; next }
    { s += $1; n++ }
    END {
      if (n > 0) printf "%.2f", s / n; else printf "-";
      if (exact > 0) printf " (%d exact)", exact;
      printf "\n"
    }'
  rm -rf "$dir"
}

printf '%-10s %10s %10s %12s %10s\n' tool "wall (s)" "cpu (s)" "size (KB)" "PSNR (dB)"
for tool in quillo magick ffmpeg; do
  read -r wall cpu < <(time_it "run_$tool")
  size=$(($(stat -c %s "$OUT/$tool.gif") / 1024))
  psnr=$(mean_psnr "$OUT/$tool.gif")
  printf '%-10s %10.2f %10.2f %12d %10s\n' "$tool" "$wall" "$cpu" "$size" "$psnr"
done
