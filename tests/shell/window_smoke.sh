#!/usr/bin/env bash
# Opens the real window under a virtual display: it must open at its size,
# mount the embedded page, answer one command through the script-message
# bridge and save a screenshot in test-artifacts/. The program prints one
# line per check and "N passed, N failed"; its exit code is the verdict.
set -uo pipefail
program="${1:?usage: window_smoke.sh PROGRAM [SCREENSHOT]}"
screenshot="$(realpath -m "${2:-test-artifacts/window.png}")"
mkdir -p "$(dirname "$screenshot")"
# GTK and WebKit keep process-lifetime allocations that are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
home="$(mktemp -d)"
# WebKit's helper processes may still be writing caches as the window ends.
trap 'sleep 1; rm -rf "$home" 2>/dev/null || true' EXIT
mkdir -m 700 "$home/run"
# A fresh profile, so stored settings of an earlier run change nothing, and
# the maker's servers pointed at a closed loopback port: the start report and
# the banner list fail quietly, as they do offline.
QUILLO_UPDATE_URL="http://127.0.0.1:9" QUILLO_BANNER_ORIGIN="http://127.0.0.1:9" \
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  timeout 120 xvfb-run -a -s '-screen 0 1400x1000x24' \
  "$program" --smoke-test "$screenshot" >"$home/out.txt" 2>&1
status=$?
grep -v -E '^(Gtk-Message|\(quillo-thumbnail:[0-9]+\): (Gtk|dbind)-WARNING)' "$home/out.txt"
if [ "$status" -ne 0 ] && ! grep -q -E '^[0-9]+ passed, [0-9]+ failed$' "$home/out.txt"; then
  echo "0 passed, 1 failed"
fi
exit "$status"
