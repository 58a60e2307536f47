#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite three times: a normal
# build, one under AddressSanitizer and UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (the dialog, the update run and the console mode are threaded).
# Given the folder of the library sources for Windows, it then cross-builds for
# Windows and runs those tests under wine as well.
# Usage: test.sh [WINDOWS_SOURCES_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
windows_sources=${1:-}
bash scripts/install-deps.sh ${windows_sources:+--windows}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  (cd "$dir" && ctest --output-on-failure -j2)
}

echo "== normal build"
run_suite build
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_suite build-asan -DQUORV_SANITIZE=address,undefined
echo "== ThreadSanitizer build"
run_suite build-tsan -DQUORV_SANITIZE=thread

if [ -n "$windows_sources" ]; then
  echo "== Windows build, tests under wine"
  started=$SECONDS
  bash scripts/build-windows.sh "$windows_sources"
  echo "== Windows stage: $((SECONDS - started)) s"
else
  echo "== Windows stage NOT run: no library sources given (bash scripts/test.sh SOURCES_DIR)"
fi
