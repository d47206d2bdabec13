#!/usr/bin/env bash
# GIF size against pixels: the same scenes built into a GIF by today's
# program and by an earlier one, beside `gifsicle -O3` over the earlier
# program's file (lossless: the same pixels, smaller), `gifsicle -O3
# --lossy=20` for reference, and our WebP. Two clips: a 1000 x 1000 photo
# that stays still while one small mark moves (30 scenes), and a longer
# 480 x 480 clip of 268 scenes in which an object turns over a still photo.
# Prints size, mean PSNR of the decoded frames against the scenes, and wall
# time of the build (mean of RUNS).
#
#   BEFORE_BIN=/path/to/earlier/quillo-thumbnail bench/gif_size.sh
#   QUILLO_BIN=build-rel/src/cli/quillo-thumbnail BEFORE_BIN=… RUNS=3 bench/gif_size.sh
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
OUT=bench/out/gif_size
QUILLO=${QUILLO_BIN:-build-bench/src/cli/quillo-thumbnail}
BEFORE=${BEFORE_BIN:?set BEFORE_BIN to the program to compare with (built from an earlier commit)}

source scripts/lib.sh
need_debian_packages imagemagick gifsicle plasma-workspace-wallpapers
if [ -z "${QUILLO_BIN:-}" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target quillo-thumbnail >/dev/null
fi

photo=$(find /usr/share/wallpapers -path '*/contents/images/*' -name '*.jpg' -size +500k | sort | head -n 1)
[ -n "$photo" ] || { echo "no wallpaper photo found" >&2; exit 1; }
rm -rf "$OUT"
mkdir -p "$OUT"

# still: a red dot crossing the photo. turning: a bar turning in the middle.
make_scenes() {
  local name=$1 side=$2 count=$3 dir="$OUT/$1/scenes"
  mkdir -p "$dir"
  /usr/bin/convert "$photo" -resize "${side}x${side}^" -gravity center -extent "${side}x${side}" \
    -strip "PNG24:$OUT/$name/base.png"
  for ((i = 0; i < count; i++)); do
    local scene
    scene="$dir/scene_$(printf %03d "$i").png"
    if [ "$name" = still ]; then
      local x=$((100 + i * 25)) y=$((500 + (i % 5) * 10))
      /usr/bin/convert "$OUT/$name/base.png" -fill '#e02020' -draw "circle $x,$y $((x + 18)),$y" \
        "PNG24:$scene"
    else
      /usr/bin/convert "$OUT/$name/base.png" -fill '#2050d0' -stroke white -strokewidth 3 \
        -draw "translate $((side / 2)),$((side / 2)) rotate $((i * 4)) rectangle -90,-14 90,14" \
        "PNG24:$scene"
    fi
  done
}

mean_psnr() {  # gif-or-webp file, scenes folder
  local file=$1 dir=$2 frames
  frames=$(mktemp -d)
  /usr/bin/convert "$file" -coalesce "PNG24:$frames/f_%03d.png"
  local sum=0 n=0 exact=0
  for scene in "$dir"/scene_*.png; do
    local f="$frames/f_$(printf %03d "$n").png" p
    p=$(/usr/bin/compare -metric PSNR "$scene" "$f" null: 2>&1 || true)
    if [ "$p" = inf ] || [ "$p" = 0 ]; then exact=$((exact + 1)); else sum=$(echo "$sum + $p" | bc -l); fi
    n=$((n + 1))
  done
  rm -rf "$frames"
  local lossy=$((n - exact))
  if [ "$lossy" -gt 0 ]; then printf '%.2f dB' "$(echo "$sum / $lossy" | bc -l)"; else printf 'exact'; fi
  [ "$exact" -gt 0 ] && printf ' (%d exact)' "$exact"
  return 0
}

build() {  # program, scenes folder, side, output, format
  local bin=$1 dir=$2 side=$3 out=$4 format=$5 start end total=0
  for ((r = 0; r < RUNS; r++)); do
    local tmp
    tmp=$(mktemp -d)
    start=$(date +%s.%N)
    TMPDIR=$tmp "$bin" animate --out "$out" --format "$format" --size "${side}x${side}" --delay 100 \
      "$dir"/scene_*.png >/dev/null 2>&1
    end=$(date +%s.%N)
    rm -rf "$tmp"
    total=$(echo "$total + $end - $start" | bc -l)
  done
  printf '%.2f s' "$(echo "$total / $RUNS" | bc -l)"
}

row() { printf '%-34s %10s  %-18s %s\n' "$1" "$(du -b "$2" | cut -f1 | numfmt --to=si --suffix=B)" "$(mean_psnr "$2" "$3")" "$4"; }

for clip in "still 1000 30" "turning 480 268"; do
  read -r name side count <<<"$clip"
  make_scenes "$name" "$side" "$count"
  dir="$OUT/$name/scenes"
  echo "== $name: $count scenes of ${side}x${side} (load $(cut -d' ' -f1-3 /proc/loadavg))"
  before_time=$(build "$BEFORE" "$dir" "$side" "$OUT/$name/before.gif" gif)
  ours_time=$(build "$QUILLO" "$dir" "$side" "$OUT/$name/ours.gif" gif)
  webp_time=$(build "$QUILLO" "$dir" "$side" "$OUT/$name/ours.webp" webp)
  gifsicle -O3 "$OUT/$name/before.gif" -o "$OUT/$name/before-O3.gif"
  gifsicle -O3 --lossy=20 "$OUT/$name/before.gif" -o "$OUT/$name/before-O3-lossy20.gif"
  printf '%-34s %10s  %-18s %s\n' file size "mean PSNR" "build"
  row "earlier program" "$OUT/$name/before.gif" "$dir" "$before_time"
  row "this program" "$OUT/$name/ours.gif" "$dir" "$ours_time"
  row "earlier + gifsicle -O3" "$OUT/$name/before-O3.gif" "$dir" ""
  row "earlier + gifsicle -O3 --lossy=20" "$OUT/$name/before-O3-lossy20.gif" "$dir" ""
  row "this program, WebP" "$OUT/$name/ours.webp" "$dir" "$webp_time"
done
