#!/usr/bin/env bash
# Builds the program (release) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The program embeds the built page, so it is built first.
(cd ui && npm run build)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
