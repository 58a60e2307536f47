#!/usr/bin/env bash
# Runs where every file is already current: QuorvUpdater --update (manifest over local
# FTP) against what a user would run instead, warm cache, interleaved in one run.
#   10 files:                 against curl fetching the manifest alone (start-up cost)
#   100,000 and 1,000,000:    against rhash -r --crc32 over the same tree
# Goals: 10 files <= 1.2 x curl's time; 100,000 and 1,000,000 entries <= 0.5 x rhash's
# time, with peak memory <= 40 MiB and <= 250 MiB.
# ENTRIES="10 100000" picks sizes; RUNS (3) the best of how many for the large trees,
# SMALL_RUNS (21) the median of how many for 10 files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
ENTRIES=${ENTRIES:-10 100000 1000000}
cmake --build "$build" --target QuorvUpdater >/dev/null
program=$(realpath "$build/QuorvUpdater")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
mkdir -p "$work/logs" "$work/remote/quorv"
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source demo/servers.sh
start_servers "$work/remote" "$work/logs"

# best RUNS COMMAND...: "<best wall time> <peak KiB of that run>", run in the tree.
best() {
  local runs=$1 fastest="" peak=0 t m
  shift
  for _ in $(seq "$runs"); do
    read -r t m _ < <(cd "$work/tree" && /usr/bin/python3 "$root/bench/measure.py" "$@")
    if [ -z "$fastest" ] || (( $(echo "$t < $fastest" | bc -l) )); then fastest=$t; peak=$m; fi
  done
  echo "$fastest $peak"
}

for entries in $ENTRIES; do
  rm -rf "$work/tree"
  # Short names, 1,000 to a folder, so that a million entries stay within 64 MiB.
  /usr/bin/python3 - "$work/tree" "$work/remote/quorv/filelist.xml" "$entries" <<'PY'
import os, sys, zlib
tree, manifest, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(manifest, "w") as out:
    out.write('<document><update version="1"><mirrors><mirror url="http://127.0.0.1:9/"/></mirrors><files>\n')
    for i in range(count):
        folder = "d%04d" % (i // 1000)
        if i % 1000 == 0:
            os.makedirs(os.path.join(tree, folder))
        data = b"%d\n" % i
        with open(os.path.join(tree, folder, "f%07d.dat" % i), "wb") as f:
            f.write(data)
        out.write('<file name="f%07d.dat" localpath="%s\\" crc="%d"/>\n' % (i, folder, zlib.crc32(data)))
    out.write("</files></update></document>\n")
PY
  (cd "$work/tree" && "$program" --update > "$work/out" 2>&1) || { cat "$work/out"; exit 1; }
  grep -q "Your files are now up to date." "$work/out" || { echo "the tree of $entries is not current"; exit 1; }
  if [ "$entries" -le 1000 ]; then
    # A start-up cost of milliseconds: medians of interleaved runs, with the page faults
    # and context switches that make most of it.
    { read -r ours mem_ours faults_ours switches_ours; read -r theirs mem_theirs faults_theirs switches_theirs; } < <(
      cd "$work/tree" && /usr/bin/python3 "$root/bench/interleave.py" "${SMALL_RUNS:-21}" \
        "$program" --update -- curl -s -o /dev/null "$QUORV_MANIFEST_URL")
    printf '%s entries, all current (medians of %d interleaved runs): QuorvUpdater --update %.4fs, %d KiB, %d page faults, %d context switches; curl fetching the manifest %.4fs, %d KiB, %d page faults, %d context switches; time ratio %.2f (goal <= 1.2)\n' \
      "$entries" "${SMALL_RUNS:-21}" "$ours" "$mem_ours" "$faults_ours" "$switches_ours" \
      "$theirs" "$mem_theirs" "$faults_theirs" "$switches_theirs" "$(echo "$ours / $theirs" | bc -l)"
    continue
  fi
  ours=""; theirs=""
  for _ in $(seq "$RUNS"); do # interleaved, so both see the same cache
    read -r t m _ < <(best 1 "$program" --update)
    if [ -z "$ours" ] || (( $(echo "$t < $ours" | bc -l) )); then ours=$t; mem_ours=$m; fi
    read -r t m _ < <(best 1 rhash -r --crc32 .)
    if [ -z "$theirs" ] || (( $(echo "$t < $theirs" | bc -l) )); then theirs=$t; mem_theirs=$m; fi
  done
  printf '%s entries, all current: QuorvUpdater --update %.3fs, %d KiB; rhash -r --crc32 %.3fs, %d KiB; time ratio %.2f (goal <= 0.5)\n' \
    "$entries" "$ours" "$mem_ours" "$theirs" "$mem_theirs" "$(echo "$ours / $theirs" | bc -l)"
done
echo "memory goals: 100,000 entries <= 40960 KiB, 1,000,000 entries <= 256000 KiB"
