#!/usr/bin/env bash
# The engine's download of one file from a loopback HTTP mirror against curl -o
# fetching the same file to the same disk, for 64 MiB and 1 GiB; then the parse and
# check of a manifest of 100,000 entries. Prints ratios and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target bench_download bench_check >/dev/null
tool=$(realpath "$build/bench/bench_download")
measure="/usr/bin/python3 $(pwd)/bench/measure.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/ours" "$work/curl"
source demo/servers.sh
start_servers "$work/remote" "$work/logs"
head -c 67108864 /dev/urandom > "$work/remote/m64.bin"
head -c 1073741824 /dev/urandom > "$work/remote/g1.bin"
base=$DEMO_LIVE_MIRROR

for name in m64.bin g1.bin; do
  best_ours=""; best_curl=""; mem_ours=0; mem_curl=0
  for _ in 1 2 3; do
    rm -f "$work/ours/$name" "$work/curl/$name"
    read -r t m _ < <(cd "$work/ours" && $measure "$tool" "$base" "$name")
    if [ -z "$best_ours" ] || (( $(echo "$t < $best_ours" | bc -l) )); then best_ours=$t; fi
    mem_ours=$m
    read -r t m _ < <(cd "$work/curl" && $measure curl -s -o "$name" "$base$name")
    if [ -z "$best_curl" ] || (( $(echo "$t < $best_curl" | bc -l) )); then best_curl=$t; fi
    mem_curl=$m
  done
  cmp -s "$work/ours/$name" "$work/remote/$name" || { echo "download of $name differs"; exit 1; }
  printf '%s: ours %.3fs, curl -o %.3fs, ratio %.3f (goal <= 1.05); peak memory ours %d KiB, curl %d KiB (goal < 32 MiB)\n' \
    "$name" "$best_ours" "$best_curl" "$(echo "$best_ours / $best_curl" | bc -l)" "$mem_ours" "$mem_curl"
done

/usr/bin/python3 - "$work/big.xml" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<document><update version="1"><mirrors><m url="http://127.0.0.1/"/></mirrors><files>\n')
    for i in range(100000):
        out.write('<file name="file%06d.pk3" localpath="quorv\\maps\\" crc="%d"/>\n' % (i, i * 2654435761 % 2**32))
    out.write("</files></update></document>\n")
PY
echo "manifest of 100,000 entries: $("$build/bench/bench_check" check "$work/big.xml" "$work")"
