#!/usr/bin/env bash
# The installer and its uninstaller, silent, in the test prefix: the program
# and the uninstaller land in the per-user programs folder, the installed
# program starts, and the uninstaller takes it away again.
set -euo pipefail
source "$(dirname "$0")/wine_env.sh"
echo "== installer and uninstaller, silent ($(date +%T))"
version="$(project_version)"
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
((failures == 0)) && echo "installer: installed, started and removed the program"
((failures == 0))
