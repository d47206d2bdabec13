#!/usr/bin/env bash
# Dropping 100 photos of 10 MB each on the page in browser mode, over loopback: the time
# from the drop until every file is in the program's private folder and until every row
# is listed. Run by hand; never part of the tests.
#   bash bench/drops.sh                         Release build in build-bench
#   QUILLO_BIN=path COUNT=100 MB=10 bash bench/drops.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_program.sh
echo "load before: $(uptime)"
node bench/drops.mjs "$(realpath "$QUILLO_BIN")" "${COUNT:-100}" "${MB:-10}"
echo "load after: $(uptime)"
