#!/usr/bin/env bash
# Installs whatever Debian and npm packages are missing. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' scripts/debian-packages.txt)
# Node.js may come from another packaging of it that already bundles npm;
# Debian's own npm would conflict with that, so ask for the commands.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  wanted+=(nodejs npm)
fi
need_debian_packages "${wanted[@]}"

# npm ci again whenever the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  lock_sum=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ "$(cat ui/node_modules/.lock-sum 2>/dev/null)" != "$lock_sum" ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error && echo "$lock_sum" > node_modules/.lock-sum)
  fi
fi
