#!/usr/bin/env bash
# Builds the libraries the Windows program links, static, from Debian's own
# source packages, into a prefix outside the clone (one per cross compiler).
# Each library is stamped with the hash of the recipe that built it, so a
# second run on the same machine skips what is built and a changed recipe
# rebuilds only its own library. Prints the prefix on its last line.
#   QUILLO_WINDOWS_DEPS_PARALLEL=N   libraries built side by side (default: cores)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/toolchain.sh"
install_toolchain

host=x86_64-w64-mingw32
cache_root="${QUILLO_WINDOWS_CACHE:-/var/cache/quillo-windows}"
prefix="$cache_root/$host-gcc$("$host-g++-posix" -dumpfullversion)"
work="$cache_root/src"
mkdir -p "$work" "$prefix"

jobs="$(nproc)"
parallel="${QUILLO_WINDOWS_DEPS_PARALLEL:-$jobs}"
export CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib"
export CFLAGS="-O2" CXXFLAGS="-O2"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"

# Library -> Debian source package.
declare -A package=(
  [zlib]=zlib [jpeg]=libjpeg-turbo [spng]=libspng [deflate]=libdeflate [webp]=libwebp
  [gif]=giflib [exif]=libexif [sodium]=libsodium [brotli]=brotli [tbb]=onetbb [curl]=curl
  [json]=nlohmann-json3 [cli11]=cli11 [httplib]=cpp-httplib [gtest]=googletest
  [tiff]=tiff [lcms2]=lcms2 [microhttpd]=libmicrohttpd
  [de265]=libde265 [dav1d]=dav1d [heif]=libheif
)
# Libraries that need others in the prefix come in the second wave.
first_wave=(curl sodium tbb exif zlib jpeg webp brotli deflate gif json cli11 httplib gtest
            lcms2 microhttpd de265 dav1d)
second_wave=(spng tiff heif)

src() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -1; }
cmake_configure() {
  cmake -S "$1" -B "$1/build-win" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64.cmake" \
    -DQUILLO_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "${@:2}" >/dev/null
}
cmake_static() {
  cmake_configure "$@"
  cmake --build "$1/build-win" -j"$jobs" >/dev/null
  cmake --install "$1/build-win" >/dev/null
}
build_autotools() {
  cd "$1"
  [[ -x configure ]] || autoreconf -fi >/dev/null 2>&1
  ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared \
    "${@:2}" >/dev/null
  make -j"$jobs" >/dev/null
  make install >/dev/null
}
write_pc() {
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Description: $1 (static, Windows)
Version: 0
Libs: -L\${prefix}/lib $2
Cflags: -I\${prefix}/include $3
PC
}

build_zlib() {
  cd "$(src zlib)"
  CHOST=$host ./configure --static --prefix="$prefix" >/dev/null
  make -j"$jobs" libz.a >/dev/null
  make install >/dev/null
}
build_jpeg() {
  cmake_static "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=ON \
    -DCMAKE_SYSTEM_PROCESSOR=AMD64
}
build_spng() {
  # Its CMake list breaks with the shared library off: build both, keep
  # the static one under the plain name.
  cmake_static "$(src libspng)" -DBUILD_EXAMPLES=OFF -DSPNG_STATIC=ON
  cp "$prefix/lib/libspng_static.a" "$prefix/lib/libspng.a"
  write_pc spng "-lspng -lz" "-DSPNG_STATIC"
}
build_deflate() {
  cd "$(src libdeflate)"
  make -j"$jobs" CC="$CC" AR="$AR" libdeflatestatic.lib >/dev/null
  install -Dm644 libdeflatestatic.lib "$prefix/lib/libdeflate.a"
  install -Dm644 libdeflate.h "$prefix/include/libdeflate.h"
  write_pc libdeflate "-ldeflate" ""
}
build_webp() {
  cmake_static "$(src libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
    -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON
}
build_gif() {
  cd "$(src giflib)"
  make -j"$jobs" CC="$CC" AR="$AR" libgif.a >/dev/null
  install -Dm644 libgif.a "$prefix/lib/libgif.a"
  install -Dm644 gif_lib.h "$prefix/include/gif_lib.h"
}
build_exif() { build_autotools "$(src libexif)" --disable-docs --disable-nls; }
build_sodium() { build_autotools "$(src libsodium)"; }
build_brotli() {
  # Its install step wants the DLLs and the tool too: only the static
  # libraries are built, and put in place by hand under the plain names.
  local dir
  dir="$(src brotli)"
  cmake_configure "$dir" -DBROTLI_DISABLE_TESTS=ON
  cmake --build "$dir/build-win" -j"$jobs" --target brotlicommon-static brotlidec-static \
    brotlienc-static >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  cp -r "$dir/c/include/brotli" "$prefix/include/"
  for lib in common dec enc; do
    cp "$dir/build-win/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
  done
  write_pc libbrotlicommon "-lbrotlicommon" ""
  write_pc libbrotlidec "-lbrotlidec -lbrotlicommon" ""
  write_pc libbrotlienc "-lbrotlienc -lbrotlicommon" ""
}
build_tbb() {
  cmake_static "$(src onetbb)" -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBB_STRICT=OFF \
    -DTBBMALLOC_BUILD=OFF -DTBB_ENABLE_IPO=OFF
}
build_curl() {
  # Schannel: Windows' own certificate store, no CA bundle path from this
  # machine baked in. Only HTTP(S) is needed.
  cmake_static "$(src curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF
}
build_json() { cmake_static "$(src nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON; }
build_cli11() {
  cmake_static "$(src cli11)" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
    -DCLI11_BUILD_DOCS=OFF -DCLI11_PRECOMPILED=OFF
}
build_httplib() {
  install -Dm644 "$(src cpp-httplib)/httplib.h" "$prefix/include/httplib.h"
  write_pc cpp-httplib "-lws2_32" ""
}
build_gtest() { cmake_static "$(src googletest)" -Dgtest_disable_pthreads=OFF; }
build_tiff() {
  # Only the codecs photos use; the rest would pull in more libraries.
  cmake_static "$(src tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dlibdeflate=ON -Dwebp=OFF -Dzstd=OFF \
    -Dlzma=OFF -Djbig=OFF -Dlerc=OFF -Dpixarlog=ON
}
build_lcms2() { build_autotools "$(src lcms2)" --without-jpeg --without-tiff; }
build_microhttpd() {
  # Plain HTTP on loopback: no TLS library.
  build_autotools "$(src libmicrohttpd)" --disable-https --disable-curl --disable-doc \
    --disable-examples --disable-tools --without-gnutls
}
# HEIC and AVIF: libheif with the HEVC and AV1 decoders only; nothing is
# encoded in those formats, and no plugin is ever loaded from disk.
build_de265() {
  cmake_static "$(src libde265)" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
}
build_dav1d() {
  local dir
  dir="$(src dav1d)"
  cat >"$dir/cross-win.txt" <<CROSS
[binaries]
c = '$CC'
ar = '$AR'
strip = '$host-strip'
windres = '$host-windres'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
  meson setup "$dir/build-win" "$dir" --cross-file "$dir/cross-win.txt" --prefix="$prefix" \
    --libdir=lib --buildtype=release --default-library=static -Denable_tools=false \
    -Denable_tests=false -Denable_examples=false -Denable_docs=false -Dbitdepths=8,16 \
    >/dev/null
  ninja -C "$dir/build-win" -j"$jobs" install >/dev/null
}
build_heif() {
  cmake_static "$(src libheif)" -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF \
    -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF -DWITH_X265=OFF -DWITH_AOM_ENCODER=OFF \
    -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF -DENABLE_PLUGIN_LOADING=OFF \
    -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF -DBUILD_TESTING=OFF
}

recipe_key() {
  { declare -f "build_$1" cmake_configure cmake_static build_autotools write_pc
    echo "${package[$1]}"; } | sha256sum | cut -c1-16
}
built() { [[ "$(cat "$prefix/.done-$1" 2>/dev/null)" == "$(recipe_key "$1")" ]]; }

# One library: its output goes to a log shown only on failure.
build_step() {
  local name="$1" start=$SECONDS
  built "$name" && return 0
  rm -rf "$(src "${package[$name]}")/build-win"
  if ! ("build_$name") >"$work/$name.log" 2>&1; then
    echo "  $name FAILED:" >&2
    tail -40 "$work/$name.log" >&2
    return 1
  fi
  recipe_key "$name" >"$prefix/.done-$name"
  echo "  $name: $((SECONDS - start)) s" >&2
}

missing=()
for name in "${first_wave[@]}" "${second_wave[@]}"; do built "$name" || missing+=("$name"); done
if ((${#missing[@]} == 0)); then
  echo "$prefix"
  exit 0
fi

fetch=()
for name in "${missing[@]}"; do [[ -n "$(src "${package[$name]}")" ]] || fetch+=("${package[$name]}"); done
((${#fetch[@]} == 0)) || unpack_debian_sources "$work" "${fetch[@]}"

echo "Building the Windows libraries into $prefix: ${missing[*]}" >&2
total=$SECONDS
# Most of the time goes into serial configure scripts, so libraries are
# built side by side.
status=0
run_wave() {
  local pids=() step
  for step in "$@"; do
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || status=1; done
    build_step "$step" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
}
run_wave "${first_wave[@]}"
((status == 0)) && run_wave "${second_wave[@]}"
((status == 0)) || { echo "Building the Windows libraries failed" >&2; exit 1; }
# Nothing may load a library at run time: the program must be one file.
rm -f "$prefix"/lib/*.dll.a "$prefix"/lib/*.dll "$prefix"/bin/*.dll
# Static archives need what their libraries need: fold the private link
# lines into the public ones, so a plain pkg-config query links.
for pc in "$prefix"/lib/pkgconfig/*.pc "$prefix"/share/pkgconfig/*.pc; do
  if [[ -f "$pc" ]]; then python3 "$here/fold_pc.py" "$pc"; fi
done
echo "  all: $((SECONDS - total)) s" >&2
echo "$prefix"
