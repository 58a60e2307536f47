#!/usr/bin/env bash
# The download rate limit for a run as a whole: a release of 64 MiB in 256 files of
# 256 KiB from the local HTTP mirror on loopback, QuorvUpdater --update --limit-rate 2M
# with 1 and with 8 transfers at once (QUORV_MAX_TRANSFERS), each into an empty folder,
# against curl --limit-rate 2M fetching the same files one after another (one config
# file; curl's limit holds each of its transfers, so one at a time is the whole rate),
# and against curl --limit-rate 2M fetching the whole release as one file (curl's limit
# lets a short transfer start at full speed, so over many small files it holds little),
# in one run. Goal: 32 s within 10 %, whatever the number at once, and each run's time
# against curl's one file about 1. RATE=... and FILES=... (of 256 KiB) take other values;
# PROGRAM=PATH measures that build of the updater.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
if [ -z "${PROGRAM:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target QuorvUpdater QuorvManifest >/dev/null
fi
program=$(realpath "${PROGRAM:-$build/QuorvUpdater}")
tool=$(realpath "$build/QuorvManifest")
rate=${RATE:-2M}
files=${FILES:-256}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-ratelimit-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
mkdir -p "$work/logs" "$work/release" "$work/remote/quorv"
start_servers "$work/remote" "$work/logs"
for i in $(seq -w 1 "$files"); do head -c $((256 * 1024)) /dev/urandom > "$work/release/file$i.bin"; done
cp "$work/release/"*.bin "$work/remote/"
cat "$work/release/"*.bin > "$work/remote/whole.release"
"$tool" make "$work/release" --flat --release-version 1 --mirror "$DEMO_LIVE_MIRROR" --no-maps \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
total=$(du -cb "$work/release/"*.bin | tail -1 | cut -f1)
# The rate in bytes, as curl reads it (1024-based).
bytes_per_second=$(/usr/bin/python3 -c 'import sys; t = sys.argv[1]; u = {"k": 1 << 10, "m": 1 << 20, "g": 1 << 30}.get(t[-1].lower(), 1); print(int(t.rstrip("kKmMgG")) * u)' "$rate")
goal=$(/usr/bin/python3 -c "print('%.1f' % ($total / $bytes_per_second))")
echo "== $files files, $total bytes, at $rate ($bytes_per_second bytes a second): goal $goal s"

seconds() { /usr/bin/python3 -c 'import sys; print("%.2f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$@"; }
ours() { # TRANSFERS
  rm -rf "$work/install" && mkdir "$work/install" && touch "$work/install/Hovra.exe"
  local start end
  start=$(date +%s.%N)
  (cd "$work/install" && QUORV_MAX_TRANSFERS=$1 "$program" --update --quiet --limit-rate "$rate")
  end=$(date +%s.%N)
  seconds "$start" "$end"
}
curls() {
  rm -rf "$work/curl" && mkdir "$work/curl"
  for f in "$work/release/"*.bin; do
    name=$(basename "$f")
    printf 'url = "%s%s"\noutput = "%s/curl/%s"\n' "$DEMO_LIVE_MIRROR" "$name" "$work" "$name"
  done > "$work/curl.config"
  local start end
  start=$(date +%s.%N)
  curl -s --fail --limit-rate "$rate" --config "$work/curl.config"
  end=$(date +%s.%N)
  seconds "$start" "$end"
}
curl_one() {
  local start end
  start=$(date +%s.%N)
  curl -s --fail --limit-rate "$rate" -o "$work/whole.release" "${DEMO_LIVE_MIRROR}whole.release"
  end=$(date +%s.%N)
  seconds "$start" "$end"
}
curl_time=$(curls)
curl_whole=$(curl_one)
one=$(ours 1)
eight=$(ours 8)
ratio() { /usr/bin/python3 -c 'import sys; print("%.3f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$@"; }
printf '%-46s %8s s  %6s of the goal  %6s of curl (one file)\n' \
  "curl --limit-rate $rate, the release as one file" "$curl_whole" "$(ratio "$curl_whole" "$goal")" 1.000 \
  "curl --limit-rate $rate, its files one at a time" "$curl_time" "$(ratio "$curl_time" "$goal")" "$(ratio "$curl_time" "$curl_whole")" \
  "QuorvUpdater --limit-rate $rate, 1 at once" "$one" "$(ratio "$one" "$goal")" "$(ratio "$one" "$curl_whole")" \
  "QuorvUpdater --limit-rate $rate, 8 at once" "$eight" "$(ratio "$eight" "$goal")" "$(ratio "$eight" "$curl_whole")"
