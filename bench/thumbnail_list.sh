#!/usr/bin/env bash
# The thumbnail workspace with 100 photos of about 24 megapixels, in browser mode: time until
# the list is shown and until every row has its picture, and the frame times while the list
# scrolls and while a crop is dragged; once with the small list pictures and once with the
# originals in the rows. Run by hand; never part of the tests. Needs the page's node modules,
# chromium, vips and Debian's plasma-workspace-wallpapers (for a real photograph).
#   bash bench/thumbnail_list.sh            Release build in build-bench
#   QUILLO_BIN=path COUNT=100 bash bench/thumbnail_list.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_program.sh
bin=$(realpath "$QUILLO_BIN")
count=${COUNT:-100}
source_photo=/usr/share/wallpapers/Flow/contents/images/5120x2880.jpg
[ -f "$source_photo" ] || { echo "needs $source_photo (plasma-workspace-wallpapers)"; exit 1; }

work=$(mktemp -d /tmp/quillo-list-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
# 5120 x 2880 enlarged by 4/3: 6827 x 3840, 26 megapixels.
vips resize "$source_photo" "$work/big.jpg[Q=90]" 1.3334
# Each photo its own path (and so its own cache folder); hard links keep the disk use to one file.
for i in $(seq -w 1 "$count"); do ln "$work/big.jpg" "$work/photo-$i.jpg"; done
rm "$work/big.jpg"
echo "program: $bin; $count photos of $(vipsheader -f width "$work/photo-$(seq -w 1 "$count" | head -1).jpg")x$(vipsheader -f height "$work/photo-$(seq -w 1 "$count" | head -1).jpg")"

node bench/thumbnail_list.mjs "$bin" "$work" small
node bench/thumbnail_list.mjs "$bin" "$work" small
node bench/thumbnail_list.mjs "$bin" "$work" originals
