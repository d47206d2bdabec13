# Sourced by the Windows test stages: where the cross build put its files,
# and one wine prefix for them, kept in the build folder. The program's
# per-user files stay in that prefix; nothing reaches the maker's servers
# from a test.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/toolchain.sh"
out="$root/build-windows"
exe="$out/dist/quillo-thumbnail.exe"
wine="$(wine_bin)"
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export QUILLO_UPDATE_URL=http://127.0.0.1:9 QUILLO_BANNER_ORIGIN=http://127.0.0.1:9
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
