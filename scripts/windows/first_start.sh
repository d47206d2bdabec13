#!/usr/bin/env bash
# The first start on Windows as a seller gets it, under wine, in a prefix of
# its own: the installer run silently, the program started from its
# Start-menu shortcut's command, the page served and answering, the settings
# kept in %APPDATA%, and the program ending with its window. The prefix has
# no Edge, so a stand-in (edge_stand_in.c) takes its place and hands the
# launch page on to Debian's chromium (first_start.mjs).
# Called by test.sh once the installer is built; exits non-zero on failure.
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
cd "$root"
wineserver="$(command -v wineserver 2>/dev/null || echo "$(dirname "$wine")/wineserver64")"
version="$(project_version)"
installer="$out/dist/quillo-thumbnail-$version-setup.exe"
[[ -f "$installer" ]] || { echo "no installer at $installer" >&2; exit 1; }

prefix="$(mktemp -d "${TMPDIR:-/tmp}/quillo-first-start.XXXXXX")"
export WINEPREFIX="$prefix"
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
started=$SECONDS
"$wine" wineboot --init >/dev/null 2>&1
echo "fresh prefix: $((SECONDS - started)) s"
"$wine" "$installer" /S
user="$prefix/drive_c/users/$(id -un)"
shortcut="$(find "$user" -path '*Start Menu*' -name '*.lnk' -print -quit)"
[[ -n "$shortcut" ]] || { echo "the installer made no Start-menu shortcut under $user" >&2; exit 1; }
# Where Edge installs per user, which the program looks at last.
stand_in="$user/AppData/Local/Microsoft/Edge/Application"
mkdir -p "$stand_in"
x86_64-w64-mingw32-gcc -O2 -static -o "$stand_in/msedge.exe" "$here/edge_stand_in.c"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillo-first-start-photo.XXXXXX")"
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$prefix" "$work"' EXIT
cp samples/mug.jpg "$work/첫 사진.jpg"
WINE="$wine" QUILLO_SHORTCUT="$shortcut" QUILLO_STAND_IN="$stand_in" QUILLO_PHOTO="$work/첫 사진.jpg" \
  node "$here/first_start.mjs"
echo "first start: $((SECONDS - started)) s"
