# Sourced by the set-up, Windows, sanitizer and bench scripts: the few steps
# they all take, written once.

# Installs the named Debian packages that are not installed yet. A fresh
# machine has no package index, so it is read first; scripts running side by
# side take turns at apt.
need_debian_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing ${missing[*]}" >&2
  flock /tmp/apt.lock sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "$@" >/dev/null' sh "${missing[@]}"
}

# Unpacks Debian's source of each named package into the folder given first,
# beside the others already there. Debian's archive is the only source of
# code: its source index is added for the suites already configured (the
# security suite's source index names files that are not served). apt checks
# the files against the archive's signed index; the uploaders' own keys are
# not installed here.
unpack_debian_sources() {
  local into="$1" pkg list=/etc/apt/sources.list.d/quillo-src.sources
  shift
  if [[ ! -f "$list" ]]; then
    cat >"$list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    flock /tmp/apt.lock apt-get update -qq
  fi
  (cd "$into" && apt-get source --download-only -qq "$@" >/dev/null 2>&1)
  for pkg in "$@"; do
    (cd "$into" && dpkg-source -x "$(ls "$pkg"_*.dsc | head -1)" >/dev/null 2>&1)
  done
}

# The program's version, as the top-level CMake list declares it.
project_version() {
  sed -n 's/^project(quillo-thumbnail VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
