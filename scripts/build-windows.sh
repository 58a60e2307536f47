#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64, then runs the tests
# under wine. The libraries Debian ships for Linux only (curl, curlpp, TinyXML,
# libsodium) are
# built once from their release archives in SOURCES_DIR into a prefix inside the
# build folder; nothing is downloaded and nothing is copied into the repository.
# Usage: build-windows.sh SOURCES_DIR [BUILD_DIR] [-DSETTING=VALUE ...]
#   BUILD_DIR defaults to build-windows; the settings go to the project's configuration
#   as in the Linux build, e.g. -DQUORV_MANIFEST_URL=ftp://... and
#   -DQUORV_MANIFEST_PUBLIC_KEY=<the line of quorv.pub> for a release.
set -euo pipefail
usage="usage: build-windows.sh SOURCES_DIR [BUILD_DIR] [-DSETTING=VALUE ...]"
sources=$(realpath "${1:?$usage}"); shift
build_dir=build-windows
settings=()
for argument in "$@"; do
  case "$argument" in
    -D*) settings+=("$argument") ;;
    -*) echo "build-windows: unknown option '$argument' ($usage)" >&2; exit 64 ;;
    *) build_dir=$argument ;;
  esac
done
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "$build_dir")
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)
mkdir -p "$deps/src" "$prefix"

# archive, sha256 of the release
archives=(
  "curl-8.21.0.tar.gz 73258e2b35cc1fdf230dffcc5fff99647eedbb9c147bfefc6608cb0d781e4051"
  "curlpp-0.8.1.tar.gz 6214f87dcd289ad751a3caee04d0d1d245559de0b04543e6171439bef6610406"
  "tinyxml-2.6.2-cve-fixed.tar.gz d4f4dea7ac50a14ef1a641e4b30f9d09c91ada39876a64625c6263e411a16991"
  "libsodium-1.0.18-cve-fixed.tar.gz 2397f247751126c0c36dc79fa98553f9756ada6553a9395470bd65319c4dbc7d"
)
for entry in "${archives[@]}"; do
  read -r file sum <<< "$entry"
  [ -f "$sources/$file" ] || { echo "build-windows: $sources/$file is missing" >&2; exit 1; }
  echo "$sum  $sources/$file" | sha256sum -c --quiet - || { echo "build-windows: $file is not the release" >&2; exit 1; }
done

# Each library is built once; its stamp says so.
built() { [ -f "$deps/$1.done" ]; }
done_with() { touch "$deps/$1.done"; }

if ! built curl; then
  echo "== curl (about 3 minutes, once)"
  rm -rf "$deps/src/curl-8.21.0" "$deps/build-curl"
  tar xzf "$sources/curl-8.21.0.tar.gz" -C "$deps/src"
  cmake -S "$deps/src/curl-8.21.0" -B "$deps/build-curl" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF \
    -DENABLE_CURL_MANUAL=OFF > "$deps/curl.log"
  cmake --build "$deps/build-curl" -j"$jobs" >> "$deps/curl.log"
  cmake --install "$deps/build-curl" >> "$deps/curl.log"
  done_with curl
fi

if ! built curlpp; then
  echo "== curlpp"
  rm -rf "$deps/src/curlpp-0.8.1" "$deps/build-curlpp"
  tar xzf "$sources/curlpp-0.8.1.tar.gz" -C "$deps/src"
  # The one option that curl 8.10 and later no longer define.
  sed -i '/CURLOPT_CLOSEPOLICY/d' "$deps/src/curlpp-0.8.1/include/curlpp/Options.hpp"
  cmake -S "$deps/src/curlpp-0.8.1" -B "$deps/build-curlpp" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-DCURL_STATICLIB" \
    -DCURL_INCLUDE_DIR="$prefix/include" -DCURL_LIBRARY="$prefix/lib/libcurl.a" > "$deps/curlpp.log"
  cmake --build "$deps/build-curlpp" --target curlpp_static -j"$jobs" >> "$deps/curlpp.log"
  mkdir -p "$prefix/include" "$prefix/lib"
  cp -r "$deps/src/curlpp-0.8.1/include/curlpp" "$deps/src/curlpp-0.8.1/include/utilspp" "$prefix/include/"
  cp "$(find "$deps/build-curlpp" -name 'libcurlpp*.a' | head -1)" "$prefix/lib/libcurlpp.a"
  done_with curlpp
fi

if ! built tinyxml; then
  echo "== TinyXML"
  rm -rf "$deps/src/tinyxml-2.6.2"
  tar xzf "$sources/tinyxml-2.6.2-cve-fixed.tar.gz" -C "$deps/src"
  (cd "$deps/src/tinyxml-2.6.2"
   for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
     x86_64-w64-mingw32-g++-posix -O2 -DTIXML_USE_STL -c "$f.cpp" -o "$f.o"
   done
   x86_64-w64-mingw32-ar rcs "$prefix/lib/libtinyxml.a" tinyxml.o tinystr.o tinyxmlerror.o tinyxmlparser.o
   cp tinyxml.h tinystr.h "$prefix/include/")
  done_with tinyxml
fi

if ! built sodium; then
  echo "== libsodium (about 2 minutes, once)"
  rm -rf "$deps/src/libsodium-1.0.18-cve-fixed"
  tar xzf "$sources/libsodium-1.0.18-cve-fixed.tar.gz" -C "$deps/src"
  (cd "$deps/src/libsodium-1.0.18-cve-fixed"
   ./configure --host=x86_64-w64-mingw32 --disable-shared --enable-static --prefix="$prefix" > "$deps/sodium.log"
   make -j"$jobs" >> "$deps/sodium.log" 2>&1
   make install >> "$deps/sodium.log")
  done_with sodium
fi

if ! built googletest; then
  echo "== GoogleTest"
  cmake -S /usr/src/googletest -B "$deps/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" > "$deps/gtest.log"
  cmake --build "$deps/build-gtest" -j"$jobs" >> "$deps/gtest.log"
  cmake --install "$deps/build-gtest" >> "$deps/gtest.log"
  done_with googletest
fi

# wine keeps its Windows folder in the build, quiet, without the Mono and Gecko installers.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
# Its exit status says little (a fresh prefix reports a missing 32-bit part); whether
# the prefix is there says all. Once more from scratch if it is not.
for attempt in 1 2; do
  [ -f "$WINEPREFIX/system.reg" ] && break
  echo "== a wine prefix"
  rm -rf "$WINEPREFIX"
  wine wineboot --init > "$deps/wineboot.log" 2>&1 || true
  wineserver -w
done
[ -f "$WINEPREFIX/system.reg" ] || { echo "build-windows: wine made no prefix:"; cat "$deps/wineboot.log"; exit 1; }

# The program's tests make their sample release with the Linux build's QuorvManifest.
linux_build=${QUORV_LINUX_BUILD:-$root/build}
if [ ! -x "$linux_build/QuorvManifest" ]; then
  echo "== QuorvManifest for Linux, for the tests"
  cmake -S . -B "$linux_build" > /dev/null
  cmake --build "$linux_build" --target QuorvManifest -j"$jobs" > /dev/null
fi

echo "== the project for Windows"
cmake -S . -B "$build/project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DQUORV_LINUX_QUORVMANIFEST="$linux_build/QuorvManifest" \
  -DQUORV_WINDOWS_SOURCES="$sources" \
  ${settings[@]+"${settings[@]}"} > /dev/null
cmake --build "$build/project" -j"$jobs"

echo "== the players' download"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/project/CMakeCache.txt")
bash scripts/package-windows.sh "$build/project/QuorvUpdater.exe" "$version" "$sources" "$build"

echo "== the Windows tests, under wine"
# One wine server for the run, kept up between tests (a server that ends when idle can
# end just as a test connects to it); the tests with windows start their own sessions.
wineserver -k 2>/dev/null || true
wineserver -w
bash tests/windows/wine_session_up.sh
status=0
(cd "$build/project" && ctest --output-on-failure -j2) || status=$?
wineserver -k 2>/dev/null || true
wineserver -w
exit $status
