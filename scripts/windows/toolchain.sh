# Sourced by the Windows scripts: the cross compiler, its build tools, wine,
# the packer, and the HEIF encoder that makes the test photos.
# Installs whatever of them is missing from Debian's archive.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
                  wine64 nasm meson ninja-build libheif-examples autoconf automake libtool autopoint gettext dpkg-dev nsis zip)

source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
install_toolchain() { need_debian_packages "${windows_packages[@]}"; }

# wine64 keeps its loader off PATH.
wine_bin() { command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64; }
