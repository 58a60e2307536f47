#!/usr/bin/env bash
# A pak renamed between releases: release 1 has maps-v3.pk3 (256 MiB), release 2 has
# maps-v4.pk3, the same file with 16 scattered 64 KiB regions changed. An installation
# of release 1 is updated to release 2 through a proxy paced to 10 MB/s; for each tool:
# the bytes sent (nginx's log, or rsync's count) and the time. Ours takes its delta
# from the file the release dropped; the baseline is our own delta of the same change
# under the same name (bench/delta.sh's case a). zsync gets -i with the old name and a
# zsyncmake -b 4096 map, rsync --fuzzy finds the old name as its basis against an rsync
# daemon on loopback (no proxy), curl fetches the new file whole. Last, release 2 moves
# maps-v3.pk3 unchanged into maps/: ours should send nothing but the manifest.
# Usage: bash bench/rename.sh   (PROXY_PORT=N, NGINX_PORT=N, RSYNC_PORT=N for fixed ports)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/paced_servers.sh
paced_setup rename

echo "== making release 1 and the three forms of release 2 (256 MiB each)"
/usr/bin/python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
random.seed(7)
size = 256 << 20
a = bytearray(os.urandom(size))
b = bytearray(a)
for k in range(16):
    at = (k * size) // 16 + random.randrange(0, size // 16 - 65536)
    b[at:at + 65536] = os.urandom(65536)
files = {"r1/maps-v3.pk3": a, "renamed/maps-v4.pk3": b, "same/maps-v3.pk3": b, "moved/maps/maps-v3.pk3": a}
for path, data in files.items():
    full = os.path.join(work, "www", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
PY

start_paced_servers

base=http://127.0.0.1:$proxy
direct=http://127.0.0.1:$nginx_port

"$tool" make "$work/www/r1" --version 1 --mirror "$direct/r1/" -o "$work/www/r1.xml" 2>/dev/null
for form in renamed same moved; do
  "$tool" make "$work/www/$form" --version 2 --mirror "$base/$form/" -o "$work/www/$form.xml" 2>/dev/null
done
zsyncmake -b 4096 -u "$base/renamed/maps-v4.pk3" -o "$work/www/renamed/maps-v4.pk3.zsync" \
  "$work/www/renamed/maps-v4.pk3" 2>/dev/null
chmod -R a+rX "$work/www"

# The installation of release 1, made once by the updater itself (so it holds its record).
mkdir -p "$work/installed"
(cd "$work/installed" && QUORV_MANIFEST_URL="$direct/r1.xml" "$updater" --update > /dev/null 2>"$work/logs/r1.err")
[ -f "$work/installed/.quorv-release" ] || { echo "release 1 was not installed whole"; cat "$work/logs/r1.err"; exit 1; }
fresh_copy() { rm -rf "$work/run"; cp -a "$work/installed" "$work/run"; sync; }

ours() { # case form result
  fresh_copy; reset_log; t0=$(now)
  (cd "$work/run" && QUORV_MANIFEST_URL="$base/$2.xml" "$updater" --update > /dev/null 2>"$work/logs/$1.err")
  t1=$(now); cmp -s "$work/run/$3" "$work/www/$2/$3" || { echo "ours ($1): wrong result"; cat "$work/logs/$1.err"; exit 1; }
  [ ! -e "$work/run/maps-v3.pk3" ] || [ "$2" = same ] || { echo "ours ($1): the dropped file stayed"; exit 1; }
  record "$1" ours "$(echo "$t1 - $t0" | bc)" "$(sent)"
}

echo "== renamed, 16 x 64 KiB changed"
ours renamed renamed maps-v4.pk3
ours same-name same maps-v3.pk3

fresh_copy; reset_log; t0=$(now)
(cd "$work/run" && zsync -q -i maps-v3.pk3 -o maps-v4.pk3 "$base/renamed/maps-v4.pk3.zsync" > /dev/null 2>&1)
t1=$(now); cmp -s "$work/run/maps-v4.pk3" "$work/www/renamed/maps-v4.pk3" || { echo "zsync: wrong result"; exit 1; }
record renamed zsync "$(echo "$t1 - $t0" | bc)" "$(sent)"

fresh_copy; t0=$(now)
received=$(rsync --fuzzy --stats "rsync://127.0.0.1:$rsync_port/www/renamed/maps-v4.pk3" "$work/run/" \
  | awk '/Total bytes received/ {gsub(",", "", $4); print $4}')
t1=$(now); cmp -s "$work/run/maps-v4.pk3" "$work/www/renamed/maps-v4.pk3" || { echo "rsync: wrong result"; exit 1; }
record renamed rsync "$(echo "$t1 - $t0" | bc)" "$received"

fresh_copy; reset_log; t0=$(now)
curl -s -o "$work/run/maps-v4.pk3" "$base/renamed/maps-v4.pk3"
t1=$(now)
record renamed curl "$(echo "$t1 - $t0" | bc)" "$(sent)"

echo "== moved unchanged"
ours moved moved maps/maps-v3.pk3
manifest_bytes=$(awk '$1 ~ /moved.xml$/ {s += $3} END {print s + 0}' "$work/logs/access.log")

/usr/bin/python3 - "$results" "$manifest_bytes" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    case, tool, seconds, sent = line.split()
    rows[(case, tool)] = (float(seconds), int(sent))
print("%-34s %9s %12s" % ("case and tool", "seconds", "bytes"))
for key in [("renamed", "ours"), ("same-name", "ours"), ("renamed", "zsync"), ("renamed", "rsync"),
            ("renamed", "curl"), ("moved", "ours")]:
    s, b = rows[key]
    print("%-34s %9.2f %12d" % (key[0] + ", " + key[1], s, b))
ours, same, zsync = rows[("renamed", "ours")][1], rows[("same-name", "ours")][1], rows[("renamed", "zsync")][1]
print("renamed against the same-name delta: %.3f of its bytes (goal: at most 1.1)" % (ours / same))
print("renamed against zsync -i: %.3f of its bytes (goal: fewer)" % (ours / zsync))
moved = rows[("moved", "ours")][1]
print("moved unchanged: %d bytes sent, the manifest's %d (goal: nothing else)" % (moved, int(sys.argv[2])))
PY
