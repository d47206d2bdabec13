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

if [ -f ui/package-lock.json ] && [ ! -d ui/node_modules/.package-lock-ok ]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error && mkdir -p node_modules/.package-lock-ok)
fi
