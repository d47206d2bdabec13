#!/usr/bin/env bash
# The command line on real photos under wine, compared file for file with
# this machine's own program (the reference): Korean file and folder names,
# stills, animations and phone photos. PNGs may differ by one level in a few
# samples (near_png.mjs); everything else must be byte for byte the same.
# Called by test.sh, which names the Linux program in QUILLO_LINUX_BIN.
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
cd "$root"
linux_bin="${QUILLO_LINUX_BIN:?the Linux program to compare with}"
echo "== command line on photos, Windows against Linux ($(date +%T))"
smoke="$out/smoke"
rm -rf "$smoke"
# Korean file and folder names must go through arguments and file calls.
photos="원본 사진"
mkdir -p "$smoke/linux/$photos" "$smoke/windows/$photos"
# Phone photos, coded here by libheif's own encoders: the Windows build
# carries the decoders only.
heif-enc -q 80 -o "$smoke/폰.heic" samples/mug.jpg >/dev/null
heif-enc -A -q 80 -o "$smoke/폰.avif" samples/mug.jpg >/dev/null
for side in linux windows; do
  cp samples/mug.jpg "$smoke/$side/$photos/머그컵.jpg"
  cp samples/ball.png "$smoke/$side/$photos/공.png"
  cp samples/spin.gif "$smoke/$side/$photos/회전.gif"
  cp "$smoke/폰.heic" "$smoke/폰.avif" "$smoke/$side/$photos/"
done
run_side() {
  local side="$1"
  shift
  if [[ "$side" == linux ]]; then "$linux_bin" "$@"; else "$wine" "$exe" "$@"; fi
}
smoke_side() {
  local side="$1" p="$photos"
  cd "$smoke/$side"
  run_side "$side" info "$p/머그컵.jpg" "$p/공.png" "$p/회전.gif" "$p/폰.heic" "$p/폰.avif" \
    "$p/없는 파일.jpg" >info.json 2>info.err ||
    echo "$?" >info.status
  run_side "$side" export --out "결과 PNG" --channel "정사각:500x500:png" \
    --channel "세로:400x500:jpg:90" --anim gif "$p/머그컵.jpg" "$p/공.png" "$p/회전.gif" \
    "$p/폰.heic" "$p/폰.avif" >/dev/null 2>&1
  run_side "$side" export --out "결과 WebP" --channel "정사각:300x300:jpg:80" --naming folder \
    --anim webp "$p/회전.gif" "$p/머그컵.jpg" >/dev/null 2>&1
  run_side "$side" animate --out "움직이는.gif" --format gif "$p/회전.gif" "$p/머그컵.jpg" >/dev/null 2>&1
  run_side "$side" animate --out "움직이는.webp" --format webp --size 320x240 "$p/회전.gif" \
    "$p/공.png" >/dev/null 2>&1
  # Paths in the info record use each system's separator and line ends, and
  # the first-frame picture sits in each system's own cache folder.
  sed -i -e 's#\\\\#/#g' -e 's/\r$//' \
    -e 's#"stillPath": ".*/nimbet-thumbnail-gif/[0-9a-f]\{16\}/#"stillPath": "CACHE/#' info.json
}
(smoke_side linux) || fail "Linux side of the comparison"
(smoke_side windows) || fail "the Windows program on photos"
compared=0
identical=0
while IFS= read -r -d '' file; do
  rel="${file#"$smoke/linux/"}"
  [[ "$rel" == "$photos/"* || "$rel" == info.err ]] && continue
  compared=$((compared + 1))
  if [[ ! -f "$smoke/windows/$rel" ]]; then
    fail "missing on Windows: $rel"
  elif cmp -s "$file" "$smoke/windows/$rel"; then
    identical=$((identical + 1))
  elif [[ "$rel" == *.png ]] && node "$here/near_png.mjs" "$file" "$smoke/windows/$rel"; then
    echo "within one level: $rel"
  else
    fail "differs from Linux: $rel"
  fi
done < <(find "$smoke/linux" -type f -print0 | sort -z)
extra="$(cd "$smoke/windows" && find . -type f ! -path "./$photos/*" ! -name info.err | wc -l)"
((extra == compared)) || fail "Windows wrote $extra files, Linux $compared"
((compared >= 14)) || fail "only $compared outputs to compare"
echo "outputs compared: $compared, byte for byte identical: $identical"
((failures == 0))
