#!/usr/bin/env bash
# The updater updating itself: a release that lists the program's own file replaces
# it while it runs, says so, and the new program runs; its next run removes what the
# update moved aside (Windows cannot replace a running program in place). A refused or
# failed download leaves the running program as it was.
# Usage: self_update_test.sh QUORVUPDATER [NEXT_BUILD NEXT_VERSION]
# Without a next build, the new program is this one with bytes appended (it still runs;
# its version is the same). With QUORV_RUNNER=wine it runs the Windows program.
set -uo pipefail
program=$(realpath "$1")
next=${2:+$(realpath "$2")}
next_version=${3:-}
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-self-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/install"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs"
failures=0
fail() { echo "FAIL: $*"; [ -f "$work/err" ] && cat "$work/err"; failures=$((failures + 1)); }

name=$(basename "$program")
aside=".$name.quorv-old"
if [ -n "$next" ]; then
  cp "$next" "$work/new"
else
  { cat "$program"; printf 'the next release'; } > "$work/new"
fi
crc() { /usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }
mkdir -p "$work/remote/quorv"
# serve MANIFEST_NAME CRC: a release whose one file is the program, from the live mirror.
serve() {
  cp "$work/new" "$work/remote/$name"
  printf '<document><update version="2"><mirrors><m url="%s"/></mirrors><files><f name="%s" crc="%s" size="%s"/></files></update></document>\n' \
    "$DEMO_LIVE_MIRROR" "$name" "$2" "$(stat -c %s "$work/new")" > "$work/remote/quorv/$1"
  export QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%/*}/$1"
}
run() { # WANTED_STATUS ARGS...
  local wanted=$1; shift
  (cd "$work/install" && $runner "./$name" "$@" > "$work/out" 2> "$work/err")
  local status=$?
  sed -i 's/\r$//' "$work/out" "$work/err"
  [ "$status" -eq "$wanted" ] || fail "$name $*: exit status $status, wanted $wanted"
}
cd "$work/install"

# Refused (the manifest's CRC-32 is another file's) and failed (no such file on the
# mirror): the program stays byte for byte, nothing is moved aside.
cp "$program" "$name"
serve refused.xml 12345
run 1 --update
cmp -s "$name" "$program" || fail "a refused download changed the program"
[ -e "$aside" ] && fail "a refused download moved the program aside"
serve failed.xml "$(crc "$work/new")"
rm "$work/remote/$name"
run 1 --update
cmp -s "$name" "$program" || fail "a failed download changed the program"

# A release that lists what the program loads as code from beside itself (its window
# module; on Windows a system library it imports, in any case) is refused with a line,
# and nothing is written there.
if [ "$runner" = wine ]; then code_files=(VERSION.dll version.DLL); else code_files=(quorv-window.so); fi
for code in "${code_files[@]}"; do
  printf 'planted code' > "$work/remote/$code"
  printf '<document><update version="2"><mirrors><m url="%s"/></mirrors><files><f name="%s" localpath="" crc="%s"/></files></update></document>\n' \
    "$DEMO_LIVE_MIRROR" "$code" "$(crc "$work/remote/$code")" > "$work/remote/quorv/code.xml"
  export QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%/*}/code.xml"
  run 1 --update
  grep -qxF "$code is refused: the updater loads that file as code from beside itself." "$work/err" \
    || fail "$code: no line that it is refused"
  ls -A | grep -qixF "$code" && fail "$code was written beside the program"
done

# The release's program replaces the running one.
serve self.xml "$(crc "$work/new")"
run 0 --update
grep -qxF "The updater was updated; the new version starts next time." "$work/err" || fail "no line about the updater's update"
cmp -s "$name" "$work/new" || fail "the program is not the release's"
run 0 --version
[ -z "$next_version" ] || grep -q " $next_version$" "$work/out" || { fail "--version: not $next_version"; cat "$work/out"; }
run 0 --update # the new program finds itself current
grep -qxF "Your files are now up to date." "$work/err" || fail "the new program did not find itself current"
[ -e "$aside" ] && fail "the next run left the replaced program beside the new one"

[ "$failures" -eq 0 ] || { echo "$failures self-update check(s) failed"; exit 1; }
echo "self-update test passed"
