#!/usr/bin/env bash
# Builds the Windows program on this Debian machine: quillo-thumbnail.exe
# with the page inside, its per-user installer and a portable zip, into
# build-windows/dist. Only Debian's and npm's registries are used.
#   bash scripts/windows/build.sh [--tests]   (--tests: also the test suites)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/toolchain.sh"
cd "$root"
jobs="$(nproc)"
with_tests=OFF
[[ "${1:-}" == "--tests" ]] && with_tests=ON
step() { echo "== $* ($(date +%T))" >&2; }

step "toolchain and libraries"
install_toolchain
prefix="$(bash "$here/deps.sh" | tail -1)"

out="$root/build-windows"
mkdir -p "$out/dist"

if [[ ! -f ui/dist/index.html ]]; then
  step "page"
  (cd ui && { [[ -d node_modules ]] || npm ci --no-audit --no-fund; } && npm run build)
fi

# The page packer runs during the build, so it is built for this machine.
step "page packer (native)"
cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS=OFF >/dev/null
cmake --build "$out/native" -j"$jobs" --target quillo_page_pack >/dev/null

icon="$out/quillo-thumbnail.ico"
if [[ ! -f "$icon" || packaging/quillo-thumbnail.svg -nt "$icon" ]]; then
  step "icon"
  # The browser draws the SVG; make_icon.py packs the sizes Windows asks for.
  cat >"$out/icon.html" <<HTML
<!doctype html><style>html,body{margin:0;background:transparent}img{display:block;width:256px;height:256px}</style>
<img src="file://$root/packaging/quillo-thumbnail.svg">
HTML
  chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --default-background-color=00000000 --window-size=256,256 \
    --screenshot="$out/icon.png" "file://$out/icon.html" >/dev/null 2>&1
  python3 packaging/windows/make_icon.py "$out/icon.png" "$icon"
fi

step "program"
cmake -S . -B "$out/cross" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DQUILLO_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DQUILLO_TESTS="$with_tests" \
  -DQUILLO_PAGE_PACK="$out/native/src/page/quillo_page_pack" -DQUILLO_WINDOWS_ICON="$icon" \
  ${CMAKE_C_COMPILER_LAUNCHER:+-DCMAKE_C_COMPILER_LAUNCHER=$CMAKE_C_COMPILER_LAUNCHER} \
  ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
targets=(quillo-thumbnail)
[[ "$with_tests" == ON ]] && targets+=(core_tests serve_tests shell_tests)
cmake --build "$out/cross" -j"$jobs" --target "${targets[@]}"
exe="$out/dist/quillo-thumbnail.exe"
x86_64-w64-mingw32-strip -o "$exe" "$out/cross/src/cli/quillo-thumbnail.exe"

version="$(project_version)"
step "installer"
makensis -V2 -DVERSION="$version" -DEXE="$exe" -DICON="$icon" \
  -DOUT="$out/dist/quillo-thumbnail-$version-setup.exe" packaging/windows/installer.nsi
step "portable zip"
# Without the uninstaller beside it the program knows it was not installed.
rm -f "$out/dist/quillo-thumbnail-$version-portable.zip"
(cd "$out/dist" && zip -q -9 "quillo-thumbnail-$version-portable.zip" quillo-thumbnail.exe)
ls -l "$out/dist" >&2
