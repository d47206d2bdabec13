#!/usr/bin/env bash
# Adding 100 large JPEGs to the thumbnail workspace in browser mode: time until the first
# row shows and until the last one does. "before" is the one image_info call with every
# path that the page used to wait for before it showed any row; "after" is the page as it
# is, asking a few photos at a time. The photos are made here (the program writes one
# 12-megapixel JPEG, linked 100 times). Run by hand; never part of the tests.
#   bash bench/photo_rows.sh                 Release build in build-bench
#   QUILLO_BIN=path COUNT=100 bash bench/photo_rows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_program.sh
echo "load before: $(uptime)"
node bench/photo_rows.mjs "$(realpath "$QUILLO_BIN")" "${COUNT:-100}"
echo "load after: $(uptime)"
