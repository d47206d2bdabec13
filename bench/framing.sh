#!/usr/bin/env bash
# Product framing: our product box finder against known boxes on 48 synthetic product photos
# (JPEG q75, 3000-6000 px; white, light-grey and gradient backdrops, white on near-white,
# shadows, specks, products at the edges), beside libvips' attention crop at the same
# ratios. Our time is one photo's whole work on one core, and its reduced decode and search
# apart. Run by hand; never part of the tests.
#   bash bench/framing.sh              Release build in build-bench, photos in /tmp
#   COUNT=48 DIR=/tmp/quillo-framing bash bench/framing.sh
#   VIPS=0 bash bench/framing.sh       ours alone (libvips takes about 2 minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh
# The comparison anchor, and the headers the bench folder's build asks for.
need_debian_packages libvips-tools libvips-dev
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF -DQUILLO_BENCH=ON >/dev/null
nice cmake --build build-bench -j"$(nproc)" --target framing_bench >/dev/null

DIR=${DIR:-/tmp/quillo-framing}
echo "load before: $(uptime)"
# One core for everything timed, ours and vips alike.
taskset -c 0 build-bench/bench/framing_bench "$DIR" "${COUNT:-48}" $([[ ${VIPS:-1} == 0 ]] && echo --no-vips)
echo "load after: $(uptime)"
# From the page's folder for its packages; the repository is the root so that bench/ may be read.
(cd ui && npx vite-node --root .. ../bench/framing_score.ts "$DIR/results.json")
