#!/usr/bin/env bash
# The local file check against rhash --crc32 and dd, warm cache, in one run:
# one 1 GiB file and 20,000 files of 4 KiB. Prints the ratios. As root, the same again
# from a cold cache (dropped before each run).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target bench_check >/dev/null
tool=$build/bench/bench_check
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/big" "$work/small/data"
head -c 1073741824 /dev/urandom > "$work/big/big.bin"
/usr/bin/python3 - "$work" <<'PY'
import os, sys, zlib
work = sys.argv[1]
def manifest(path, entries):
    with open(path, "w") as out:
        out.write("<document><update><mirrors/><files>\n")
        for name, localpath, crc in entries:
            out.write('<file name="%s" localpath="%s" crc="%d"/>\n' % (name, localpath, crc))
        out.write("</files></update></document>\n")
crc = 0
with open(os.path.join(work, "big/big.bin"), "rb") as f:
    while block := f.read(1 << 20):
        crc = zlib.crc32(block, crc)
manifest(os.path.join(work, "big.xml"), [("big.bin", "", crc)])
entries = []
for i in range(20000):
    data = os.urandom(4096)
    name = "f%05d.bin" % i
    with open(os.path.join(work, "small/data", name), "wb") as f:
        f.write(data)
    entries.append((name, "data\\", zlib.crc32(data)))
manifest(os.path.join(work, "small.xml"), entries)
PY

seconds() { local s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc -l; }
best() { local b=""; for _ in 1 2 3; do t=$(seconds "$@"); if [ -z "$b" ] || (( $(echo "$t < $b" | bc -l) )); then b=$t; fi; done; echo "$b"; }

cat "$work/big/big.bin" > /dev/null   # warm the page cache
"$tool" crc
ours_big=$(best "$tool" check "$work/big.xml" "$work/big")
rhash_big=$(best rhash --crc32 "$work/big/big.bin")
dd_big=$(best dd if="$work/big/big.bin" of=/dev/null bs=1M)
"$tool" check "$work/big.xml" "$work/big"
printf '1 GiB file: ours %.3fs, rhash %.3fs, dd %.3fs\n' "$ours_big" "$rhash_big" "$dd_big"
printf '  speed vs rhash: %.2fx (goal >= 4)   read rate vs dd: %.2f (goal >= 0.9)\n' \
  "$(echo "$rhash_big / $ours_big" | bc -l)" "$(echo "$dd_big / $ours_big" | bc -l)"

(cd "$work/small/data" && cat ./* > /dev/null)
ours_small=$(best "$tool" check "$work/small.xml" "$work/small")
rhash_small=$(best sh -c "cd '$work/small/data' && rhash --crc32 ./*")
"$tool" check "$work/small.xml" "$work/small"
printf '20000 x 4 KiB: ours %.3fs, rhash %.3fs\n' "$ours_small" "$rhash_small"
printf '  speed vs rhash: %.2fx (goal >= 1)\n' "$(echo "$rhash_small / $ours_small" | bc -l)"

# Cold: the page cache dropped before each run, so that the disk serves every byte.
if [ -w /proc/sys/vm/drop_caches ]; then
  cold() { sync; echo 3 > /proc/sys/vm/drop_caches; seconds "$@"; }
  best_cold() { local b=""; for _ in 1 2 3; do t=$(cold "$@"); if [ -z "$b" ] || (( $(echo "$t < $b" | bc -l) )); then b=$t; fi; done; echo "$b"; }
  ours_big=$(best_cold "$tool" check "$work/big.xml" "$work/big")
  rhash_big=$(best_cold rhash --crc32 "$work/big/big.bin")
  dd_big=$(best_cold dd if="$work/big/big.bin" of=/dev/null bs=1M)
  ours_small=$(best_cold "$tool" check "$work/small.xml" "$work/small")
  rhash_small=$(best_cold sh -c "cd '$work/small/data' && rhash --crc32 ./*")
  printf 'Cold cache: 1 GiB ours %.3fs, rhash %.3fs, dd %.3fs (rate vs dd %.2f); 20000 x 4 KiB ours %.3fs, rhash %.3fs (speed vs rhash %.2fx)\n' \
    "$ours_big" "$rhash_big" "$dd_big" "$(echo "$dd_big / $ours_big" | bc -l)" "$ours_small" "$rhash_small" \
    "$(echo "$rhash_small / $ours_small" | bc -l)"
fi
