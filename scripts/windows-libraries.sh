#!/usr/bin/env bash
# Builds the libraries that Debian ships for Linux only (curl, curlpp, TinyXML,
# libsodium) and GoogleTest for Windows, from the release archives in SOURCES_DIR, into
# a prefix in a cache folder outside the clone, once per machine: the folder's name is
# the SHA-256 of the archives, of this recipe and of the compilers, so every clone with
# the same inputs reuses it and a change to any of them builds afresh. Prints the
# prefix. Nothing is downloaded.
# Usage: windows-libraries.sh SOURCES_DIR LOG_DIR
#   QUORV_WINDOWS_LIBRARIES_CACHE names the cache folder
#   (default ${XDG_CACHE_HOME:-~/.cache}/quorv-windows-libraries).
set -euo pipefail
usage="usage: windows-libraries.sh SOURCES_DIR LOG_DIR"
sources=$(realpath "${1:?$usage}")
logs=$(realpath -m "${2:?$usage}")
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)
# The compilers are part of the cache key: without them the key says nothing and the
# build fails deep inside curl's configuration.
for compiler in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-ar; do
  command -v "$compiler" > /dev/null \
    || { echo "windows-libraries: no $compiler: run scripts/install-deps.sh --windows first" >&2; exit 1; }
done
mkdir -p "$logs"

# archive, sha256 of the release
archives=(
  "curl-8.21.0.tar.gz 73258e2b35cc1fdf230dffcc5fff99647eedbb9c147bfefc6608cb0d781e4051"
  "curlpp-0.8.1.tar.gz 6214f87dcd289ad751a3caee04d0d1d245559de0b04543e6171439bef6610406"
  "tinyxml-2.6.2-cve-fixed.tar.gz d4f4dea7ac50a14ef1a641e4b30f9d09c91ada39876a64625c6263e411a16991"
  "libsodium-1.0.18-cve-fixed.tar.gz 2397f247751126c0c36dc79fa98553f9756ada6553a9395470bd65319c4dbc7d"
)
for entry in "${archives[@]}"; do
  read -r file sum <<< "$entry"
  [ -f "$sources/$file" ] || { echo "windows-libraries: $sources/$file is missing" >&2; exit 1; }
  echo "$sum  $sources/$file" | sha256sum -c --quiet - || { echo "windows-libraries: $file is not the release" >&2; exit 1; }
done

key=$({ printf '%s\n' "${archives[@]}"; cat "$0" "$toolchain"
        x86_64-w64-mingw32-gcc-posix --version | head -1; x86_64-w64-mingw32-g++-posix --version | head -1
        dpkg-query -W googletest libz-mingw-w64-dev 2>/dev/null || true; } | sha256sum | cut -d' ' -f1)
cache=${QUORV_WINDOWS_LIBRARIES_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorv-windows-libraries}
folder=$cache/$key
prefix=$folder/prefix
mkdir -p "$cache"

# One build at a time per machine: a second run waits for the first and then uses its
# prefix. A folder without its stamp is a build that was cut, and is made again.
exec 9> "$folder.lock"
flock 9
if [ -f "$folder/complete" ]; then
  echo "$prefix"
  exit 0
fi
echo "== the Windows libraries, once per machine, into $folder" >&2
rm -rf "$folder"
mkdir -p "$prefix/include" "$prefix/lib"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== curl" >&2
tar xzf "$sources/curl-8.21.0.tar.gz" -C "$work"
cmake -S "$work/curl-8.21.0" -B "$work/build-curl" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CURL_EXE=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON \
  -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_DISABLE_LDAP=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF \
  -DENABLE_CURL_MANUAL=OFF > "$logs/curl.log"
cmake --build "$work/build-curl" -j"$jobs" >> "$logs/curl.log"
cmake --install "$work/build-curl" >> "$logs/curl.log"

echo "== curlpp" >&2
tar xzf "$sources/curlpp-0.8.1.tar.gz" -C "$work"
# The one option that curl 8.10 and later no longer define.
sed -i '/CURLOPT_CLOSEPOLICY/d' "$work/curlpp-0.8.1/include/curlpp/Options.hpp"
cmake -S "$work/curlpp-0.8.1" -B "$work/build-curlpp" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-DCURL_STATICLIB" \
  -DCURL_INCLUDE_DIR="$prefix/include" -DCURL_LIBRARY="$prefix/lib/libcurl.a" > "$logs/curlpp.log"
cmake --build "$work/build-curlpp" --target curlpp_static -j"$jobs" >> "$logs/curlpp.log"
cp -r "$work/curlpp-0.8.1/include/curlpp" "$work/curlpp-0.8.1/include/utilspp" "$prefix/include/"
cp "$(find "$work/build-curlpp" -name 'libcurlpp*.a' | head -1)" "$prefix/lib/libcurlpp.a"

echo "== TinyXML" >&2
tar xzf "$sources/tinyxml-2.6.2-cve-fixed.tar.gz" -C "$work"
(cd "$work/tinyxml-2.6.2"
 for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
   x86_64-w64-mingw32-g++-posix -O2 -DTIXML_USE_STL -c "$f.cpp" -o "$f.o"
 done
 x86_64-w64-mingw32-ar rcs "$prefix/lib/libtinyxml.a" tinyxml.o tinystr.o tinyxmlerror.o tinyxmlparser.o
 cp tinyxml.h tinystr.h "$prefix/include/")

echo "== libsodium" >&2
tar xzf "$sources/libsodium-1.0.18-cve-fixed.tar.gz" -C "$work"
(cd "$work/libsodium-1.0.18-cve-fixed"
 ./configure --host=x86_64-w64-mingw32 --disable-shared --enable-static --prefix="$prefix" > "$logs/sodium.log"
 make -j"$jobs" >> "$logs/sodium.log" 2>&1
 make install >> "$logs/sodium.log")

echo "== GoogleTest" >&2
cmake -S /usr/src/googletest -B "$work/build-gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" > "$logs/gtest.log"
cmake --build "$work/build-gtest" -j"$jobs" >> "$logs/gtest.log"
cmake --install "$work/build-gtest" >> "$logs/gtest.log"

touch "$folder/complete"
echo "$prefix"
