#!/usr/bin/env bash
# The console mode against real local servers: its status lines on standard error
# and its exit statuses (0 all updated, 1 some file failed, 2 manifest failed).
# Usage: console_test.sh QUORVUPDATER [QUORVMANIFEST]
# With QUORV_RUNNER=wine it runs the Windows program.
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "${2:-$(dirname "$program")/QuorvManifest}")
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-console-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
start_sample "$work" "$tool"
cd "$work/install"
failures=0

expect() { # NAME WANTED_STATUS ARGS...
  local name=$1 wanted=$2; shift 2
  $runner "$program" "$@" > "$work/out" 2> "$work/err"
  local status=$?
  sed -i 's/\r$//' "$work/out" "$work/err" # a Windows program ends its lines with CR LF
  if [ "$status" -ne "$wanted" ]; then
    echo "FAIL: $name: exit status $status, wanted $wanted"; cat "$work/err"; failures=$((failures + 1))
  fi
}
expect_line() { # NAME LINE (a whole line of standard error)
  grep -qxF -- "$2" "$work/err" || { echo "FAIL: $1: no line '$2'"; cat "$work/err"; failures=$((failures + 1)); }
}

expect "first run" 0 --update
expect_line "first run" "Downloading glacier.bsp"
expect_line "first run" "Your files are now up to date."
grep -qx "Found 4 files " "$work/out" || { echo "FAIL: first run: no summary on standard output"; failures=$((failures + 1)); }
cmp -s quorv/maps/glacier.bsp "$work/remote/glacier.bsp" || { echo "FAIL: glacier.bsp not downloaded"; failures=$((failures + 1)); }

expect "second run" 0 --update
grep -A1 -xF "Checking local files..." "$work/err" | tail -1 | grep -qxF "Your files are now up to date." \
  || { echo "FAIL: second run fetched again"; cat "$work/err"; failures=$((failures + 1)); }

rm "$work/remote/glacier.bsp" quorv/maps/glacier.bsp
expect "a file on no mirror" 1 --update
expect_line "a file on no mirror" "Unable to update glacier.bsp"
[ "$(tail -1 "$work/err")" = "1 file could not be updated." ] \
  || { echo "FAIL: a file on no mirror: last line '$(tail -1 "$work/err")'"; failures=$((failures + 1)); }

QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}missing.xml" expect "no manifest" 2 --update
expect_line "no manifest" "Unable to locate download server."
grep -q "$DEMO_PASSWORD" "$work/err" && { echo "FAIL: the password was shown"; failures=$((failures + 1)); }

head -c $((64 * 1024 * 1024 + 1)) /dev/zero > "$work/remote/quorv/huge.xml"
QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}huge.xml" expect "manifest over 64 MiB" 2 --update
expect_line "manifest over 64 MiB" "The manifest is larger than 64 MiB."
rm "$work/remote/quorv/huge.xml"

expect "unknown option" 2 --frobnicate
expect "help" 0 --help
grep -q -- "--update" "$work/out" || { echo "FAIL: --help does not list --update"; failures=$((failures + 1)); }
expect "version" 0 --version
grep -qx "Quorv Updater 1.0.0.3" "$work/out" || { echo "FAIL: --version printed $(cat "$work/out")"; failures=$((failures + 1)); }
if [ -z "$runner" ]; then # Windows always has a display
  DISPLAY= expect "no display" 1
  grep -q -- "--update" "$work/err" || { echo "FAIL: no hint at the console mode without a display"; failures=$((failures + 1)); }
fi

[ "$failures" -eq 0 ] && echo "console test passed"
exit "$failures"
