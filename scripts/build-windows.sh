#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64, then runs the tests
# under wine. The libraries Debian ships for Linux only (curl, curlpp, TinyXML,
# libsodium) are built from their release archives in SOURCES_DIR once per machine, into
# a cache folder outside the clone (scripts/windows-libraries.sh); nothing is downloaded
# and nothing is copied into the repository.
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
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)
mkdir -p "$deps"

# The libraries, from the cache folder that windows-libraries.sh fills once per machine.
prefix=$(bash "$root/scripts/windows-libraries.sh" "$sources" "$deps")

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
(cd "$build/project" && ctest --output-on-failure -j"$jobs") || status=$?
wineserver -k 2>/dev/null || true
wineserver -w
exit $status
