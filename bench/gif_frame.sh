#!/usr/bin/env bash
# One 1000 x 1000 photo frame written as a one-frame GIF by us, by ImageMagick
# and by ffmpeg: time per frame and PSNR against the source, for several real
# photos. Usage: bench/gif_frame.sh [build-dir]   (default build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
work=${TMPDIR:-/tmp}/quillo-gif-frame-bench

source "$root/scripts/lib.sh"
need_debian_packages imagemagick ffmpeg hyperfine libjpeg-turbo-progs plasma-workspace-wallpapers

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLO_BENCH=ON -DQUILLO_TESTS=OFF >/dev/null
cmake --build "$build" --target gif_frame_bench -j2 >/dev/null
bench=$build/bench/gif_frame_bench

rm -rf "$work" && mkdir -p "$work"
# Real photographs among the wallpapers (the others are paintings and
# illustrations); the largest picture of each set.
mapfile -t sources < <(for set in ${PHOTO_SETS:-BytheWater ColorfulCups EveningGlow FallenLeaf Path}; do
  ls -S /usr/share/wallpapers/"$set"/contents/images/* 2>/dev/null | head -1
done)
[ ${#sources[@]} -ge 4 ] || { echo "need at least four wallpaper photos" >&2; exit 1; }

# ImageMagick itself, by its full path: nothing else that answers to the name.
magick=/usr/bin/convert
psnr() { /usr/bin/compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{print $1}'; }
# Median wall time and mean processor time (user + system, all threads) in
# ms; on a shared machine the second is the fair one.
ms() { hyperfine -N -w 1 -r "${RUNS:-5}" --export-json "$work/h.json" "$1" >/dev/null 2>&1 &&
  python3 -c 'import json,sys;r=json.load(open(sys.argv[1]))["results"][0];print("%.0f/%.0f"%(r["median"]*1000,(r["user"]+r["system"])*1000))' "$work/h.json"; }

echo 'times: wall/cpu ms for the whole process (decode PNG, quantise, write GIF); PSNR in dB'
printf '%-14s %10s %8s %10s %8s %10s %8s\n' photo ours psnr magick psnr ffmpeg psnr
for src in "${sources[@]}"; do
  name=$(basename "$(dirname "$(dirname "$(dirname "$src")")")")
  png=$work/$name.png
  # Centre crop scaled to 1000 x 1000, 8-bit RGB: all three tools read these pixels.
  "$magick" "$src" -resize '1000x1000^' -gravity center -extent 1000x1000 -strip PNG24:"$png"
  ours_ms=$(ms "$bench $png $work/$name.ours.gif --runs 1")
  magick_ms=$(ms "$magick $png -dither FloydSteinberg -colors 256 $work/$name.magick.gif")
  ffmpeg_ms=$(ms "/usr/bin/ffmpeg -v error -y -i $png -lavfi split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=dither=floyd_steinberg $work/$name.ffmpeg.gif")
  printf '%-14s %10s %8s %10s %8s %10s %8s\n' "$name" \
    "$ours_ms" "$(psnr "$png" "$work/$name.ours.gif")" \
    "$magick_ms" "$(psnr "$png" "$work/$name.magick.gif")" \
    "$ffmpeg_ms" "$(psnr "$png" "$work/$name.ffmpeg.gif")"
done

echo
echo "Pixel-to-palette mapping on the first photo (quantiser alone, median of 5):"
"$bench" "$work/$(basename "$(dirname "$(dirname "$(dirname "${sources[0]}")")")").png" "$work/search.gif" --search
