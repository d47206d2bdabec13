#!/usr/bin/env bash
# A long animation project in the browser mode (268-frame GIF + 60 photos): time to
# the first scene, playback at 50 ms per scene, strip scrolling. Run by hand; never
# part of the tests. Needs the page's node modules (cd ui && npm ci), chromium and
# plasma-workspace-wallpapers for the photos.
#   bash bench/animation_player.sh                  Release build in build-bench
#   QUILLO_BIN=path SECONDS_PLAYED=20 bash bench/animation_player.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_program.sh
echo "program: $(realpath "$QUILLO_BIN")"
node bench/animation_player.mjs "$QUILLO_BIN" "${SECONDS_PLAYED:-10}"
