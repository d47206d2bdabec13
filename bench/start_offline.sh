#!/usr/bin/env bash
# Start-up of the browser mode with the maker's servers reachable, silent, and with no network
# at all: spawn to the first printed line, and spawn to the page mounted in chromium. Run by
# hand; never part of the tests. Needs the page's node modules (cd ui && npm ci) and chromium.
#   bash bench/start_offline.sh          Release build in build-bench, 5 runs per case
#   QUILLO_BIN=path RUNS=9 bash bench/start_offline.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_program.sh
bin=$(realpath "$QUILLO_BIN")
runs=${RUNS:-5}
echo "program: $bin ($runs runs per case)"

node bench/start_offline.mjs "$bin" reachable "$runs"
node bench/start_offline.mjs "$bin" silent "$runs"
# No network at all: a namespace with only its loopback, where even the name of the
# maker's servers cannot be looked up. Needs root (or user namespaces).
if unshare -n true 2>/dev/null; then
  unshare -n sh -c 'ip link set lo up && exec node bench/start_offline.mjs "$0" builtin "$1"' "$bin" "$runs" |
    sed 's/^builtin   /offline   /'
else
  echo "offline    skipped: cannot make a network namespace here (needs root); built-in addresses instead"
  node bench/start_offline.mjs "$bin" builtin "$runs"
fi
