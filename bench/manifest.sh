#!/usr/bin/env bash
# QuorvManifest make against rhash --crc32 -r over the same trees, warm cache, in one
# run: one file of 1 GiB, and 20,000 files of 4 KiB. Goal: at least 4 times rhash's
# speed on the big file and 2 times on the small files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target QuorvManifest >/dev/null
tool=$(realpath "$build/QuorvManifest")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/big" "$work/small"
head -c 1073741824 /dev/urandom > "$work/big/big.bin"
/usr/bin/python3 - "$work/small" <<'PY'
import os, sys
for i in range(20000):
    with open(os.path.join(sys.argv[1], "f%05d.bin" % i), "wb") as f:
        f.write(os.urandom(4096))
PY

seconds() { local s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc -l; }
best() { local b="" t; for _ in 1 2 3; do t=$(seconds "$@"); if [ -z "$b" ] || (( $(echo "$t < $b" | bc -l) )); then b=$t; fi; done; echo "$b"; }

for tree in big small; do
  cat "$work/$tree"/* > /dev/null # warm the page cache
  ours=$(best "$tool" make "$work/$tree" --version 1 --mirror http://mirror.example/ -o "$work/$tree.xml")
  theirs=$(best rhash --crc32 -r "$work/$tree")
  printf '%-22s QuorvManifest make %.3fs, rhash --crc32 -r %.3fs: %.2fx rhash'"'"'s speed\n' \
    "$([ "$tree" = big ] && echo "1 GiB file" || echo "20000 files of 4 KiB")" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
done
echo "goal: >= 4x on the 1 GiB file, >= 2x on the small files"
