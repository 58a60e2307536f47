#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite three times: a normal
# build, one under AddressSanitizer and UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (the dialog, the update run and the console mode are threaded).
# Given the folder of the library sources for Windows, it then cross-builds for
# Windows and runs those tests under wine as well.
# Usage: test.sh [WINDOWS_SOURCES_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help)
    echo "Usage: bash scripts/test.sh [WINDOWS_SOURCES_DIR]"
    echo "Installs what is missing, builds normally, with ASan+UBSan and with TSan, runs every test"
    echo "in each and the manifest fuzzer; with WINDOWS_SOURCES_DIR (the library release archives)"
    echo "also cross-builds for Windows and runs those tests under wine."
    exit 0 ;;
  -*) echo "test.sh: unknown option '$1' (try --help)" >&2; exit 64 ;;
esac
windows_sources=${1:-}
if [ -n "$windows_sources" ] && [ ! -d "$windows_sources" ]; then
  echo "test.sh: $windows_sources is not a folder of library sources (try --help)" >&2
  exit 64
fi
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
echo "== manifest fuzzer (libFuzzer, AddressSanitizer), one minute"
tinyxml_source=""
[ -n "$windows_sources" ] && tinyxml_source=$(ls "$windows_sources"/tinyxml-2.6.2*.tar.gz 2>/dev/null | head -1)
[ -n "$tinyxml_source" ] || echo "(the XML reader is Debian's library, not instrumented: pass WINDOWS_SOURCES_DIR to fuzz it too)"
cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  ${tinyxml_source:+-DTINYXML_SOURCE="$tinyxml_source"} > /dev/null
cmake --build build-fuzz -j"$(nproc)"
# New inputs go to a scratch folder (the first), the kept corpus is only read; a crash
# is written into the build folder and fails the stage.
fuzz_corpus=$(mktemp -d)
status=0
build-fuzz/manifest_fuzz -max_total_time=60 -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$fuzz_corpus" tests/fuzz/corpus > build-fuzz/fuzz.log 2>&1 || status=$?
rm -rf "$fuzz_corpus"
grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" build-fuzz/fuzz.log || true
[ "$status" -eq 0 ] || { tail -40 build-fuzz/fuzz.log; echo "the manifest fuzzer found a fault: see build-fuzz/crash-*"; exit 1; }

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
