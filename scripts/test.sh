#!/usr/bin/env bash
# Installs what is missing, then builds and runs the suite three times: a normal build,
# one under AddressSanitizer and UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (the dialog, the update run and the console mode are threaded); the
# sanitizer builds leave out the tests labelled normal-only (tests/Labels.cmake).
# Given the folder of the library sources for Windows, it then cross-builds for
# Windows and runs those tests under wine as well. Every stage runs even when one before
# it failed; the end is a summary line a stage, and the status is 1 when any failed.
# Usage: test.sh [OPTIONS] [WINDOWS_SOURCES_DIR]   (test.sh --help for the options)
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  cat <<'TEXT'
Usage: bash scripts/test.sh [OPTIONS] [WINDOWS_SOURCES_DIR]
Installs what is missing, builds normally, with ASan+UBSan and with TSan, runs the tests
in each (the sanitizer builds all but the package and artwork checks) and the manifest
fuzzer; with WINDOWS_SOURCES_DIR (the library release archives) also cross-builds for
Windows and runs those tests under wine. It compiles through ccache where installed, and
builds the Windows libraries once per machine; the README's test section says what each
stage costs.
Options:
  --normal               only the normal build and its tests
  --sanitizer address    only the ASan+UBSan build and its tests (and the fuzzer)
  --sanitizer thread     only the TSan build and its tests
  -R REGEX               only the tests whose names match (passed to ctest -R); no fuzzer,
                         no Windows stage unless WINDOWS_SOURCES_DIR is given
  -h, --help             this text
TEXT
}
only=all
filter=""
windows_sources=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --normal) only=normal ;;
    --sanitizer)
      case "${2:-}" in
        address) only=address ;;
        thread) only=thread ;;
        *) echo "test.sh: --sanitizer takes address or thread (try --help)" >&2; exit 64 ;;
      esac
      shift ;;
    -R)
      [ -n "${2:-}" ] || { echo "test.sh: -R takes a test name pattern (try --help)" >&2; exit 64; }
      filter=$2; shift ;;
    -*) echo "test.sh: unknown option '$1' (try --help)" >&2; exit 64 ;;
    *)
      [ -z "$windows_sources" ] || { echo "test.sh: one folder of library sources at most (try --help)" >&2; exit 64; }
      windows_sources=$1 ;;
  esac
  shift
done
if [ -n "$windows_sources" ] && [ ! -d "$windows_sources" ]; then
  echo "test.sh: $windows_sources is not a folder of library sources (try --help)" >&2
  exit 64
fi
bash scripts/install-deps.sh ${windows_sources:+--windows}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1

# Every stage runs whatever the one before it did; the summary at the end has a line a
# stage (its tests, its failures, its time), and the run fails when any stage failed.
summary=()
failed_stages=()
stage_started=$SECONDS
# stage_result NAME STATUS WHAT: one summary line, timed from the end of the stage before.
stage_result() {
  local name=$1 status=$2 what=$3
  local verdict=passed
  [ "$status" -eq 0 ] || { verdict=FAILED; failed_stages+=("$name"); }
  summary+=("$(printf '%-22s %-6s %5d s  %s' "$name" "$verdict" $((SECONDS - stage_started)) "$what")")
  stage_started=$SECONDS
}
say_summary() {
  [ ${#summary[@]} -gt 0 ] || return 0
  echo "== summary: a line a stage (name, verdict, time, what it ran)"
  printf '%s\n' "${summary[@]}"
  if [ ${#failed_stages[@]} -gt 0 ]; then
    echo "== FAILED: ${failed_stages[*]}"
  else
    echo "== every stage passed"
  fi
}
# tests_in LOG: what ctest's log says it ran: its count, the failures and their names.
tests_in() {
  local line names
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$1" | tail -1 || true)
  [ -n "$line" ] || { echo "no test count in $1 (ctest did not finish)"; return; }
  names=$(sed -n '/The following tests FAILED:/,$p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' \
    | head -8 | tr '\n' ' ' | sed 's/ $//')
  echo "$line" | awk -v names="$names" '{
    printf "%d tests, %d failed", $NF, $4
    if (names != "") printf ": %s", names
    printf "\n" }'
}
# The Windows stage runs beside the sanitizer builds (below); a run that ends early ends
# it too, servers and wine sessions included (its own process group).
windows_pid=""
finish() {
  [ -z "$windows_pid" ] || kill -- -"$windows_pid" 2>/dev/null || true
  say_summary
}
trap finish EXIT

build_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null && cmake --build "$dir" -j"$(nproc)"
}
# One test at a time per core of this machine; under the sanitizers the tests compute
# more than they wait, and more at once would only stretch their bounded waits. The
# output also goes to the build folder's ctest.log, which the summary reads.
test_suite() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" ${filter:+-R "$filter"} "$@" 2>&1 | tee ctest.log)
}
# build_and_test NAME DIR [CTEST_ARGS...] [-- CMAKE_SETTINGS...]: a build and its tests,
# two summary lines; tests that were not built are not run.
build_and_test() {
  local name=$1 dir=$2; shift 2
  local ctest_args=() settings=() status=0
  while [ $# -gt 0 ] && [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
  [ $# -eq 0 ] || { shift; settings=("$@"); }
  build_suite "$dir" ${settings[@]+"${settings[@]}"} || status=$?
  stage_result "$name build" "$status" "$dir"
  if [ "$status" -ne 0 ]; then
    stage_result "$name tests" 1 "not run: the build failed"
    return
  fi
  rm -f "$dir/ctest.log"
  test_suite "$dir" ${ctest_args[@]+"${ctest_args[@]}"} || status=$?
  stage_result "$name tests" "$status" "$(tests_in "$dir/ctest.log")"
}
wanted() { [ "$only" = all ] || [ "$only" = "$1" ]; }

if wanted normal; then
  echo "== normal build"
  build_and_test normal build
fi

# The Windows stage needs only the normal build's QuorvManifest, and its tests under wine
# mostly wait (one at a time, each in a session of its own), so it runs beside the
# sanitizer builds rather than after them; its output is shown when it has ended.
windows_stage_start() {
  echo "== Windows build and tests under wine, beside the sanitizer builds (output in build-windows/stage.log)"
  mkdir -p build-windows
  windows_started=$SECONDS
  setsid bash scripts/build-windows.sh "$windows_sources" > build-windows/stage.log 2>&1 &
  windows_pid=$!
}
windows_stage_end() {
  local status=0 what
  wait "$windows_pid" || status=$?
  windows_pid=""
  echo "== Windows build, tests under wine (build-windows/stage.log)"
  cat build-windows/stage.log
  if grep -qE "tests passed, [0-9]+ tests? failed out of" build-windows/stage.log; then
    what=$(tests_in build-windows/stage.log)
  else
    what="failed before its tests: build-windows/stage.log"
  fi
  # Timed from its own start: it ran beside the sanitizer stages.
  stage_started=$windows_started
  stage_result "Windows (under wine)" "$status" "$what; beside the sanitizer builds"
}
if [ -n "$windows_sources" ] && [ "$only" = all ]; then
  windows_stage_start
elif [ "$only" = all ]; then
  echo "== Windows stage NOT run: no library sources given (bash scripts/test.sh SOURCES_DIR)"
fi
if wanted address; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
  build_and_test ASan build-asan -LE normal-only -- -DQUORV_SANITIZE=address,undefined
fi
fuzz() {
  echo "== manifest fuzzer (libFuzzer, AddressSanitizer), one minute"
  local tinyxml_source="" status=0 fuzz_corpus
  [ -n "$windows_sources" ] && tinyxml_source=$(ls "$windows_sources"/tinyxml-2.6.2*.tar.gz 2>/dev/null | head -1)
  [ -n "$tinyxml_source" ] || echo "(the XML reader is Debian's library, not instrumented: pass WINDOWS_SOURCES_DIR to fuzz it too)"
  { cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      ${tinyxml_source:+-DTINYXML_SOURCE="$tinyxml_source"} > /dev/null && cmake --build build-fuzz -j"$(nproc)"; } \
    || status=$?
  stage_result "fuzzer build" "$status" build-fuzz
  [ "$status" -eq 0 ] || { stage_result "fuzzer run" 1 "not run: the build failed"; return; }
  # New inputs go to a scratch folder (the first), the kept corpus is only read; a crash
  # is written into the build folder and fails the stage.
  fuzz_corpus=$(mktemp -d)
  build-fuzz/manifest_fuzz -max_total_time=60 -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "$fuzz_corpus" tests/fuzz/corpus > build-fuzz/fuzz.log 2>&1 || status=$?
  rm -rf "$fuzz_corpus"
  grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" build-fuzz/fuzz.log || true
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' build-fuzz/fuzz.log | tail -1)
  if [ "$status" -eq 0 ]; then
    stage_result "fuzzer run" 0 "${runs:-?} inputs, no fault"
  else
    tail -40 build-fuzz/fuzz.log
    stage_result "fuzzer run" "$status" "a fault: see build-fuzz/crash-* and build-fuzz/fuzz.log"
  fi
}

if wanted thread; then
  echo "== ThreadSanitizer build"
  build_and_test TSan build-tsan -LE normal-only -- -DQUORV_SANITIZE=thread
fi

[ -z "$windows_pid" ] || windows_stage_end

# The fuzzer's minute comes last, alone, so that no other stage takes its core.
if wanted address && [ -z "$filter" ]; then
  fuzz
fi
[ ${#failed_stages[@]} -eq 0 ]
