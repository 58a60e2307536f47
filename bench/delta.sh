#!/usr/bin/env bash
# Delta updates against the tools a user would pick instead: a 256 MiB file A becomes
# B with (a) 16 scattered 64 KiB regions changed, (b) 100 KiB inserted near the start,
# (c) nothing in common. nginx serves B through a proxy paced to 10 MB/s; for each
# case: the bytes nginx sent (its log) and the time to turn A into B, for ours, zsync
# (zsyncmake -b 4096), rsync against an rsync daemon on loopback (no proxy: it has a
# program on the server side) and a whole download with curl. Also the map's size
# against the file's and QuorvManifest make's rate against rhash --crc32.
# Usage: bash bench/delta.sh   (PROXY_PORT=N, NGINX_PORT=N, RSYNC_PORT=N for fixed ports)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source bench/paced_servers.sh
paced_setup delta

echo "== making A and the three Bs (256 MiB each)"
/usr/bin/python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
random.seed(7)
size = 256 << 20
a = bytearray(os.urandom(size))
with open(os.path.join(work, "A"), "wb") as f:
    f.write(a)
b = bytearray(a)
for k in range(16):
    at = (k * size) // 16 + random.randrange(0, size // 16 - 65536)
    b[at:at + 65536] = os.urandom(65536)
cases = {"a": bytes(b), "b": bytes(a[:4096] + os.urandom(100 * 1024) + a[4096:]), "c": os.urandom(size)}
for name, data in cases.items():
    os.makedirs(os.path.join(work, "www", name), exist_ok=True)
    with open(os.path.join(work, "www", name, "pak0.pk3"), "wb") as f:
        f.write(data)
PY

start_paced_servers

base=http://127.0.0.1:$proxy
fresh_copy() { rm -rf "$work/run"; mkdir -p "$work/run"; cp "$work/A" "$work/run/pak0.pk3"; sync; }

for c in a b c; do
  echo "== case $c"
  "$tool" make "$work/www/$c" --version 1 --mirror "$base/$c/" -o "$work/www/$c/filelist.xml" 2>/dev/null
  zsyncmake -b 4096 -u "$base/$c/pak0.pk3" -o "$work/www/$c/pak0.pk3.zsync" "$work/www/$c/pak0.pk3" 2>/dev/null
  chmod -R a+rX "$work/www"

  fresh_copy; reset_log; t0=$(now)
  (cd "$work/run" && QUORV_MANIFEST_URL="$base/$c/filelist.xml" "$updater" --update > /dev/null 2>"$work/logs/ours.err")
  t1=$(now); cmp -s "$work/run/pak0.pk3" "$work/www/$c/pak0.pk3" || { echo "ours: wrong result"; exit 1; }
  record "$c" ours "$(echo "$t1 - $t0" | bc)" "$(sent)"

  fresh_copy; reset_log; t0=$(now)
  (cd "$work/run" && zsync -q -i pak0.pk3 -o new.pk3 "$base/$c/pak0.pk3.zsync" > /dev/null 2>&1)
  t1=$(now); cmp -s "$work/run/new.pk3" "$work/www/$c/pak0.pk3" || { echo "zsync: wrong result"; exit 1; }
  record "$c" zsync "$(echo "$t1 - $t0" | bc)" "$(sent)"

  fresh_copy; t0=$(now)
  received=$(rsync --stats "rsync://127.0.0.1:$rsync_port/www/$c/pak0.pk3" "$work/run/pak0.pk3" \
    | awk '/Total bytes received/ {gsub(",", "", $4); print $4}')
  t1=$(now); cmp -s "$work/run/pak0.pk3" "$work/www/$c/pak0.pk3" || { echo "rsync: wrong result"; exit 1; }
  record "$c" rsync "$(echo "$t1 - $t0" | bc)" "$received"

  fresh_copy; reset_log; t0=$(now)
  curl -s -o "$work/run/pak0.pk3" "$base/$c/pak0.pk3"
  t1=$(now)
  record "$c" curl "$(echo "$t1 - $t0" | bc)" "$(sent)"
done

map_bytes=$(stat -c %s "$work/www/a/pak0.pk3.quorv-map")
zsync_bytes=$(stat -c %s "$work/www/a/pak0.pk3.zsync")
file_bytes=$(stat -c %s "$work/www/a/pak0.pk3")
# make (CRC-32, size and map in one read) against rhash's CRC-32, the file in the cache.
# Best of three each, interleaved.
cat "$work/www/a/pak0.pk3" > /dev/null
make_s=""; rhash_s=""
for _ in 1 2 3; do
  t0=$(now); "$tool" make "$work/www/a" --version 1 --mirror "$base/a/" -o "$work/make.xml" 2>/dev/null; t1=$(now)
  t=$(echo "$t1 - $t0" | bc); if [ -z "$make_s" ] || (( $(echo "$t < $make_s" | bc -l) )); then make_s=$t; fi
  t0=$(now); rhash --crc32 "$work/www/a/pak0.pk3" > /dev/null; t1=$(now)
  t=$(echo "$t1 - $t0" | bc); if [ -z "$rhash_s" ] || (( $(echo "$t < $rhash_s" | bc -l) )); then rhash_s=$t; fi
done

/usr/bin/python3 - "$results" "$map_bytes" "$zsync_bytes" "$file_bytes" "$make_s" "$rhash_s" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    case, tool, seconds, sent = line.split()
    rows[(case, tool)] = (float(seconds), int(sent))
names = {"a": "(a) 16 x 64 KiB changed", "b": "(b) 100 KiB inserted", "c": "(c) nothing in common"}
print("%-26s %-6s %9s %12s %10s %10s" % ("case", "tool", "seconds", "bytes", "vs zsync", "vs curl"))
for case in "abc":
    zs, zb = rows[(case, "zsync")]
    cs, cb = rows[(case, "curl")]
    for tool in ("ours", "zsync", "rsync", "curl"):
        s, b = rows[(case, tool)]
        print("%-26s %-6s %9.2f %12d %10s %10s" % (names[case], tool, s, b,
              "%.2f t %.2f b" % (s / zs, b / zb) if tool != "zsync" else "",
              "%.2f t" % (s / cs) if tool != "curl" else ""))
m, z, f, make_s, rhash_s = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
print("map: %d bytes, %.3f %% of the file (zsync's .zsync: %.3f %%)" % (m, 100.0 * m / f, 100.0 * z / f))
print("make with the map: %.2f s, %.2fx rhash --crc32's rate (%.2f s)" % (make_s, rhash_s / make_s, rhash_s))
PY
