#!/usr/bin/env bash
# Installs whatever Debian and npm packages are missing. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' scripts/debian-packages.txt)
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# Node.js may come from another packaging of it that already bundles npm;
# Debian's own npm would conflict with that, so ask for the commands.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci again whenever the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  lock_sum=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  if [ "$(cat ui/node_modules/.lock-sum 2>/dev/null)" != "$lock_sum" ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error && echo "$lock_sum" > node_modules/.lock-sum)
  fi
fi
