#!/usr/bin/env bash
# A file-size ceiling per channel, side by side with ImageMagick's own
# per-file search (-define jpeg:extent=): the 16 large wallpaper JPEGs of
# bench/batch, two JPEG 95 channels (1000 x 1000 and 800 x 1000) held to
# 150KB, against ImageMagick making the same centre crops with its Lanczos
# filter. Prints per file the size and the PSNR of both against our
# unconstrained (lossless) render, the quality ImageMagick's file was written
# at (its search is not held to the channel's 95, ours is), our encodes per
# file and both wall times;
# then a 1MB ceiling on PNG channels of the same photos: how many became
# palette PNGs, and their PSNR.
#
#   bench/ceiling.sh            # installs what it needs, builds, runs once
#   PHOTOS=8 bench/ceiling.sh   # fewer photos
#   QUILLO_BIN=build/src/cli/quillo-thumbnail bench/ceiling.sh  # skip the build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
count=${PHOTOS:-16}
work="$root/bench/out/ceiling"

need=()
for pkg in plasma-workspace-wallpapers imagemagick time python3; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing ${need[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

ours=${QUILLO_BIN:-}
if [[ -z $ours ]]; then
  echo "building the program (Release)" >&2
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target quillo-thumbnail >/dev/null
  ours="$root/build-bench/src/cli/quillo-thumbnail"
fi
# ImageMagick itself, by its full path.
magick=/usr/bin/convert

# The photos of bench/batch: the largest JPEGs, under unique names.
rm -rf "$work"
mkdir -p "$work/photos"
i=0
while read -r _ path; do
  i=$((i + 1))
  theme=$(echo "$path" | sed -E 's#^/usr/share/wallpapers/([^/]+)/.*#\1#')
  ln -s "$path" "$work/photos/$(printf '%02d' "$i")-$theme.jpg"
done < <(find /usr/share/wallpapers -name '*.jpg' -printf '%s %p\n' | sort -rn | head -n "$count")
photos=("$work"/photos/*.jpg)
echo "${#photos[@]} photos; load before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
cat "${photos[@]}" >/dev/null  # the same warm file cache for everybody

ceiling=150000
sizes=(1000x1000 800x1000)

# The unconstrained render, lossless: what every constrained file is measured against.
"$ours" export --out "$work/ref" --channel "ref:1000x1000:png" --channel "ref:800x1000:png" \
  "${photos[@]}" >/dev/null

seconds() { awk '{print $1}' "$work/time.txt"; }

/usr/bin/time -f '%e' -o "$work/time.txt" \
  "$ours" export --out "$work/ours" --json \
  --channel "c:1000x1000:jpg:95:150KB" --channel "c:800x1000:jpg:95:150KB" \
  "${photos[@]}" >"$work/ours.json" 2>/dev/null
ours_s=$(seconds)

/usr/bin/time -f '%e' -o "$work/time.txt" bash -c '
  magick=$1 out=$2 ceiling=$3; shift 3; mkdir -p "$out"
  for photo in "$@"; do
    stem=$(basename "$photo" .jpg)
    "$magick" "$photo" -filter Lanczos -gravity center \
      \( +clone -resize "1000x1000^" -extent 1000x1000 -define jpeg:extent=$ceiling \
         -write "$out/c_1000x1000_$stem.jpg" +delete \) \
      -resize "800x1000^" -extent 800x1000 -define jpeg:extent=$ceiling "$out/c_800x1000_$stem.jpg"
  done' _ "$magick" "$work/magick" "$ceiling" "${photos[@]}"
magick_s=$(seconds)

psnr() { { /usr/bin/compare -quiet -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{print $1}'; }

printf '\n%-36s %10s %8s %10s %8s %4s\n' file "ours B" "dB" "magick B" "dB" "q"
over=0 worse=0 files=0 above=0
for photo in "${photos[@]}"; do
  stem=$(basename "$photo" .jpg)
  for size in "${sizes[@]}"; do
    ref="$work/ref/ref_${size}_$stem.png"
    o="$work/ours/c_${size}_$stem.jpg"
    m="$work/magick/c_${size}_$stem.jpg"
    os=$(stat -c %s "$o") ms=$(stat -c %s "$m")
    op=$(psnr "$o" "$ref") mp=$(psnr "$m" "$ref")
    # The quality its quantisation tables say it was written at.
    mq=$(/usr/bin/identify -format '%Q' "$m" 2>/dev/null)
    printf '%-36s %10s %8.2f %10s %8.2f %4s\n' "${stem:0:24}_$size" "$os" "$op" "$ms" "$mp" "$mq"
    ((mq <= 95)) || above=$((above + 1))
    files=$((files + 1))
    ((os <= ceiling)) || over=$((over + 1))
    awk -v a="$op" -v b="$mp" 'BEGIN {exit !(a < b)}' && worse=$((worse + 1))
  done
done
encodes=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(sum(c["encodes"] for c in r["ceilings"]))' "$work/ours.json")
lowered=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(sum(c["lowered"] for c in r["ceilings"]))' "$work/ours.json")
echo
echo "JPEG 95, 150KB: $files files, $over over the ceiling, $worse with a lower PSNR than ImageMagick's"
echo "ImageMagick wrote $above files above quality 95"
echo "ours: $lowered files lowered, $(awk -v e="$encodes" -v f="$files" 'BEGIN {printf "%.2f", e / f}') encodes per file (target at most 4)"
awk -v o="$ours_s" -v m="$magick_s" \
  'BEGIN {printf "wall: ours %.2f s, ImageMagick %.2f s, ours %.1fx faster (target 3x)\n", o, m, m / o}'

# A 1MB ceiling on PNG channels: most of these photos do not fit losslessly.
"$ours" export --out "$work/png" --json \
  --channel "p:1000x1000:png:100:1MB" --channel "p:800x1000:png:100:1MB" \
  "${photos[@]}" >"$work/png.json" 2>/dev/null || true
read -r png_ok png_failed < <(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(r["ok"], len(r["failed"]))' "$work/png.json")
palettes=0 sum=0
for photo in "${photos[@]}"; do
  stem=$(basename "$photo" .jpg)
  for size in "${sizes[@]}"; do
    f="$work/png/p_${size}_$stem.png"
    # Colour type 3 (byte 25 of the header): a palette picture.
    [[ -f $f ]] && [[ $(od -An -tu1 -j25 -N1 "$f" | tr -d ' ') == 3 ]] || continue
    palettes=$((palettes + 1))
    sum=$(awk -v s="$sum" -v p="$(psnr "$f" "$work/ref/ref_${size}_$stem.png")" 'BEGIN {print s + p}')
  done
done
echo
echo "PNG, 1MB: $png_ok of $((2 * ${#photos[@]})) saved, $png_failed over even as a palette PNG; $palettes became palette PNGs, mean PSNR $(awk -v s="$sum" -v n="$palettes" 'BEGIN {printf "%.2f", n ? s / n : 0}') dB"
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
