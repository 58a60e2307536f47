#!/usr/bin/env bash
# A rate-limited host (nginx's limit_req, 5 requests a second beyond a burst of 3, 429
# past that): 19 files of 16 KiB, QuorvUpdater --update against curl --retry 5, one
# after another and 8 at once, interleaved, best of RUNS (3). Prints each time, how
# many files each got, and ours / curl's. Goal: every file from that server, in the
# same order of time as curl.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
cmake --build "$build" --target QuorvUpdater >/dev/null
program=$(realpath "$build/QuorvUpdater")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
mkdir -p "$work/remote" "$work/got"
/usr/bin/python3 -u tests/servers/nginx_mirror.py "$work/remote" "$work/access.log" > "$work/port" &
nginx=$!
trap 'kill $nginx 2>/dev/null; wait $nginx 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q PORT "$work/port" && break; sleep 0.1; done
port=$(awk '{print $2}' "$work/port")
base="http://127.0.0.1:$port"
urls=()
{
  echo "<document><update version=\"1\"><mirrors><m url=\"$base/limited/\"/></mirrors><files>"
  for i in $(seq 19); do
    head -c 16384 /dev/urandom > "$work/remote/f$i.bin"
    crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/f$i.bin")
    echo "<f name=\"f$i.bin\" crc=\"$crc\"/>"
    urls+=(-o "$work/got/f$i.bin" "$base/limited/f$i.bin")
  done
  echo "</files></update></document>"
} > "$work/remote/filelist.xml"

# run COMMAND...: "<seconds> <files got>", the limiter's bucket full again first.
run() {
  local seconds
  rm -f "$work"/got/* "$work"/got/.??* 2>/dev/null || true
  sleep 1
  seconds=$(cd "$work/got" && /usr/bin/python3 "$root/bench/measure.py" "$@" | awk '{print $1}') || true
  echo "$seconds $(cd "$work/got" && ls f*.bin 2>/dev/null | wc -l)"
}
for transfers in 1 8; do
  ours="" curls="" got_ours=0 got_curl=0
  parallel=()
  [ "$transfers" -gt 1 ] && parallel=(--parallel --parallel-max "$transfers")
  for _ in $(seq "$RUNS"); do
    read -r t n < <(run env QUORV_MAX_TRANSFERS="$transfers" QUORV_MANIFEST_URL="$base/files/filelist.xml" "$program" --update)
    if [ -z "$ours" ] || (( $(echo "$t < $ours" | bc -l) )); then ours=$t; got_ours=$n; fi
    read -r t n < <(run curl -sf --retry 5 "${parallel[@]}" "${urls[@]}")
    if [ -z "$curls" ] || (( $(echo "$t < $curls" | bc -l) )); then curls=$t; got_curl=$n; fi
  done
  printf '%d at once: ours %.2f s (%d of 19 files), curl --retry 5 %.2f s (%d of 19): %.2f\n' \
    "$transfers" "$ours" "$got_ours" "$curls" "$got_curl" "$(echo "$ours / $curls" | bc -l)"
done
