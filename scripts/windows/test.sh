#!/usr/bin/env bash
# The Windows build's tests, under wine: the GoogleTest suites of the core,
# the browser mode's server and the shell operations, the
# command line on real photos compared file for file with this machine's
# own build, the first start of the installed program in a fresh prefix
# (first_start.sh), and the browser mode answering chromium.
# Needs the Linux program built first (scripts/test.sh does that); it is
# the reference the Windows outputs must equal.
#   QUILLO_WINDOWS_SKIP="reason"  skips this step, saying so (never silent).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/toolchain.sh"
cd "$root"
if [[ -n "${QUILLO_WINDOWS_SKIP:-}" ]]; then
  echo "Windows tests SKIPPED: $QUILLO_WINDOWS_SKIP"
  exit 0
fi
start=$SECONDS
linux_bin="$root/${QUILLO_BIN:-build-test/src/cli/quillo-thumbnail}"
[[ -x "$linux_bin" ]] || { echo "no Linux program at $linux_bin: build it first" >&2; exit 1; }

bash "$here/build.sh" --tests
out="$root/build-windows"
exe="$out/dist/quillo-thumbnail.exe"
wine="$(wine_bin)"
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# The program's per-user files stay in the prefix; nothing reaches the
# maker's servers from a test.
export QUILLO_UPDATE_URL=http://127.0.0.1:9 QUILLO_BANNER_ORIGIN=http://127.0.0.1:9
# A step that stops the script unexpectedly says which.
trap 'echo "FAILED: Windows tests stopped at line $LINENO: $BASH_COMMAND" >&2' ERR
[[ -d "$WINEPREFIX" ]] || { echo "== wine prefix" >&2; "$wine" wineboot --init >/dev/null 2>&1; }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Every process under wine has the same small id, so the scratch folders
# the tests name after it would meet last run's (some read-only) ones.
wine_temp="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
chmod -R u+w "$wine_temp" 2>/dev/null || true
rm -rf "$wine_temp"/quillo-* "$wine_temp"/nimbet-*
# The core, the browser mode's server with the updater, and the shell
# operations. The fixtures are named by Unix paths, which wine reaches from
# drive Z:. A suite that hangs is stopped and reported as unfinished.
for suite in core_tests serve_tests shell_tests; do
  echo "== $suite under wine ($(date +%T))"
  log="$out/$suite.log"
  (cd "$out/cross/tests" && timeout 1200 "$wine" "./$suite.exe" --gtest_brief=1 2>&1) |
    tee "$log" | tail -30 || true
  summary="$(grep -E '^\[  (PASSED|FAILED)  \]' "$log" | head -2 || true)"
  echo "$suite under wine: ${summary:-no summary}"
  grep -q '^\[  FAILED  \]' "$log" && fail "$suite"
  grep -q '^\[  PASSED  \]' "$log" || fail "$suite did not finish"
done

echo "== command line on photos, Windows against Linux ($(date +%T))"
smoke="$out/smoke"
rm -rf "$smoke"
# Korean file and folder names must go through arguments and file calls.
photos="원본 사진"
mkdir -p "$smoke/linux/$photos" "$smoke/windows/$photos"
for side in linux windows; do
  cp samples/mug.jpg "$smoke/$side/$photos/머그컵.jpg"
  cp samples/ball.png "$smoke/$side/$photos/공.png"
  cp samples/spin.gif "$smoke/$side/$photos/회전.gif"
done
run_side() {
  local side="$1"
  shift
  if [[ "$side" == linux ]]; then "$linux_bin" "$@"; else "$wine" "$exe" "$@"; fi
}
smoke_side() {
  local side="$1" p="$photos"
  cd "$smoke/$side"
  run_side "$side" info "$p/머그컵.jpg" "$p/공.png" "$p/회전.gif" "$p/없는 파일.jpg" >info.json 2>info.err ||
    echo "$?" >info.status
  run_side "$side" export --out "결과 PNG" --channel "정사각:500x500:png" \
    --channel "세로:400x500:jpg:90" --anim gif "$p/머그컵.jpg" "$p/공.png" "$p/회전.gif" >/dev/null 2>&1
  run_side "$side" export --out "결과 WebP" --channel "정사각:300x300:jpg:80" --naming folder \
    --anim webp "$p/회전.gif" "$p/머그컵.jpg" >/dev/null 2>&1
  run_side "$side" animate --out "움직이는.gif" --format gif "$p/회전.gif" "$p/머그컵.jpg" >/dev/null 2>&1
  run_side "$side" animate --out "움직이는.webp" --format webp --size 320x240 "$p/회전.gif" \
    "$p/공.png" >/dev/null 2>&1
  # Paths in the info record use each system's separator and line ends, and
  # the first-frame picture sits in each system's own cache folder.
  sed -i -e 's#\\\\#/#g' -e 's/\r$//' \
    -e 's#"stillPath": ".*/nimbet-thumbnail-gif/[0-9a-f]\{16\}/#"stillPath": "CACHE/#' info.json
}
(smoke_side linux) || fail "Linux side of the comparison"
(smoke_side windows) || fail "the Windows program on photos"
compared=0
identical=0
while IFS= read -r -d '' file; do
  rel="${file#"$smoke/linux/"}"
  [[ "$rel" == "$photos/"* || "$rel" == info.err ]] && continue
  compared=$((compared + 1))
  if [[ ! -f "$smoke/windows/$rel" ]]; then
    fail "missing on Windows: $rel"
  elif cmp -s "$file" "$smoke/windows/$rel"; then
    identical=$((identical + 1))
  elif [[ "$rel" == *.png ]] && node "$here/near_png.mjs" "$file" "$smoke/windows/$rel"; then
    echo "within one level: $rel"
  else
    fail "differs from Linux: $rel"
  fi
done < <(find "$smoke/linux" -type f -print0 | sort -z)
extra="$(cd "$smoke/windows" && find . -type f ! -path "./$photos/*" ! -name info.err | wc -l)"
((extra == compared)) || fail "Windows wrote $extra files, Linux $compared"
((compared >= 10)) || fail "only $compared outputs to compare"
echo "outputs compared: $compared, byte for byte identical: $identical"

echo "== installer and uninstaller, silent ($(date +%T))"
version="$(sed -n 's/^project(quillo-thumbnail VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
# Wine's layout of the per-user folder the installer writes to.
user_dir="C:\\users\\$(id -un)\\AppData\\Local"
installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/quillo-thumbnail"
"$wine" "$out/dist/quillo-thumbnail-$version-setup.exe" /S || fail "installer exit code"
[[ -f "$installed/quillo-thumbnail.exe" && -f "$installed/uninstall.exe" ]] ||
  fail "installer did not put the program and its uninstaller in $installed"
[[ "$("$wine" "$installed/quillo-thumbnail.exe" --version 2>/dev/null | tr -d '\r')" == "$version" ]] ||
  fail "the installed program does not start"
# Run in place (_?=) so the uninstaller finishes before the check.
"$wine" "$installed/uninstall.exe" /S "_?=$user_dir\\Programs\\quillo-thumbnail" ||
  fail "uninstaller exit code"
[[ ! -e "$installed/quillo-thumbnail.exe" ]] || fail "uninstaller left the program"
rm -rf "$installed"
echo "installer: installed, started and removed the program"

echo "== first start from the installer, in a fresh prefix ($(date +%T))"
bash "$here/first_start.sh" || fail "first start"

echo "== browser mode under wine, driven by chromium ($(date +%T))"
QUILLO_EXE="$exe" WINE="$wine" node "$here/serve_round_trip.mjs" || fail "browser mode round trip"

echo "Windows tests: $((SECONDS - start)) s, $failures failed"
((failures == 0)) || exit 1
