# Sourced by the Windows scripts: the cross compiler, wine and the packer.
# Installs whatever of them is missing from Debian's archive.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
                  wine64 nasm autoconf automake libtool autopoint gettext dpkg-dev nsis zip)

install_toolchain() {
  local missing=()
  for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing ${missing[*]}" >&2
  # A fresh machine has no package index yet.
  flock /tmp/apt.lock sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "$@" >/dev/null' sh "${missing[@]}"
}

# wine64 keeps its loader off PATH.
wine_bin() { command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64; }
