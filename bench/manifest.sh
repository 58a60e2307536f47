#!/usr/bin/env bash
# QuorvManifest make against rhash --crc32 -r over the same trees, warm cache, in one
# run: one file of 1 GiB, 20,000 files of 4 KiB and 100,000 files of 4 KiB. Each make
# replaces the manifest of the same tree, as a new release does. The two programs take
# turns (ROUNDS times, 5 unless set); printed are the medians of the wall time and of
# the peak resident memory, and ours divided by rhash's time (lower is better).
# Goals: at most 0.25 of rhash's time on the big file, 0.5 on the small files, and
# under 64 MiB at peak over 100,000 files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${ROUNDS:-5}
cmake --build "$build" --target QuorvManifest >/dev/null
tool=$(realpath "$build/QuorvManifest")
measure="/usr/bin/python3 $(pwd)/bench/measure.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/big" "$work/small" "$work/many"
head -c 1073741824 /dev/urandom > "$work/big/big.bin"
/usr/bin/python3 - "$work" <<'PY'
import os, sys
for folder, count in (("small", 20000), ("many", 100000)):
    for i in range(count):
        with open(os.path.join(sys.argv[1], folder, "f%06d.bin" % i), "wb") as f:
            f.write(os.urandom(4096))
PY

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(uptime | sed 's/.*load average: //')"
for tree in big small many; do
  find "$work/$tree" -type f -exec cat {} + > /dev/null # warm the page cache
  "$tool" make "$work/$tree" --version 1 --mirror http://mirror.example/ -o "$work/$tree.xml" 2> /dev/null
  : > "$work/ours"; : > "$work/rhash"
  for _ in $(seq "$rounds"); do
    $measure "$tool" make "$work/$tree" --version 1 --mirror http://mirror.example/ -o "$work/$tree.xml" >> "$work/ours"
    $measure rhash --crc32 -r "$work/$tree" >> "$work/rhash"
  done
  ours=$(cut -d' ' -f1 "$work/ours" | median); ours_kib=$(cut -d' ' -f2 "$work/ours" | median)
  theirs=$(cut -d' ' -f1 "$work/rhash" | median); theirs_kib=$(cut -d' ' -f2 "$work/rhash" | median)
  case $tree in big) what="1 GiB file" ;; small) what="20000 files of 4 KiB" ;; many) what="100000 files of 4 KiB" ;; esac
  printf '%-22s QuorvManifest make %.3fs, %.1f MiB; rhash --crc32 -r %.3fs, %.1f MiB: %.2f of rhash'"'"'s time\n' \
    "$what" "$ours" "$(echo "$ours_kib / 1024" | bc -l)" "$theirs" "$(echo "$theirs_kib / 1024" | bc -l)" \
    "$(echo "$ours / $theirs" | bc -l)"
done
echo "load after: $(uptime | sed 's/.*load average: //')"
echo "goal: <= 0.25 of rhash's time on the 1 GiB file, <= 0.5 on the small files; under 64 MiB over 100000 files"
