#!/usr/bin/env bash
# The load simulation of mirror weights: three nginx mirrors on loopback (and a fourth
# for the manifest), 30 files of 16 KiB to 1 MiB, and 30 runs of QuorvUpdater --update
# at once, each into its own empty folder, for each set of weights: none (every file from
# the first mirror, as before weights), 1:1:1 and 3:1:1.
# Each mirror's share of the bytes comes from its own access log. ROUNDS (3) rounds;
# the table gives each mirror's median share and the goal: with equal weights every
# mirror between 25 % and 42 %, with 3:1:1 the first between 50 % and 70 %.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
ROUNDS=${ROUNDS:-3}
PLAYERS=${PLAYERS:-30}
FILES=30
cmake --build "$build" --target QuorvUpdater QuorvManifest >/dev/null
updater=$(realpath "$build/QuorvUpdater")
tool=$(realpath "$build/QuorvManifest")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-weights-XXXXXX")
pids=()
trap 'kill ${pids[*]:-} 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/release" "$work/manifest" "$work/logs"
for i in $(seq 0 $((FILES - 1))); do
  head -c $((16384 * (1 + (i * 37) % 64))) /dev/urandom > "$work/release/f$i.bin"
done

# start NAME ROOT: an nginx mirror whose log is logs/NAME.log; sets port_NAME.
start() {
  /usr/bin/python3 -u tests/servers/nginx_mirror.py "$2" "$work/logs/$1.log" > "$work/logs/$1.port" &
  pids+=($!)
  for _ in $(seq 300); do grep -q PORT "$work/logs/$1.port" && break; sleep 0.1; done
  grep -q PORT "$work/logs/$1.port" || { echo "nginx for $1 did not start" >&2; exit 1; }
  printf -v "port_$1" '%s' "$(awk '{print $2}' "$work/logs/$1.port")"
}
for name in m1 m2 m3; do start "$name" "$work/release"; done
start manifest "$work/manifest"

# bytes NAME: body bytes of the files the mirror sent whole.
bytes() {
  awk '$1 ~ /^\/files\/f[0-9]+\.bin$/ && $2 == "200" { sum += $4 } END { printf "%d", sum }' "$work/logs/$1.log"
}

# round W1 W2 W3: PLAYERS runs at once; prints the three shares in percent. A weight
# "-" gives that mirror none.
round() {
  local mirrors=() i=1
  for weight in "$@"; do
    local port_var="port_m$i"
    mirrors+=(--mirror "http://127.0.0.1:${!port_var}/files/")
    [ "$weight" = - ] || mirrors+=(--weight "$weight")
    i=$((i + 1))
  done
  "$tool" make "$work/release" --version 1 --no-maps "${mirrors[@]}" -o "$work/manifest/filelist.xml" 2> /dev/null
  for name in m1 m2 m3; do : > "$work/logs/$name.log"; done
  # nginx keeps writing to the file it opened: truncation is seen at once.
  rm -rf "$work/players"
  local runs=() failed=0
  for p in $(seq "$PLAYERS"); do
    mkdir -p "$work/players/$p"
    QUORV_MANIFEST_URL="http://127.0.0.1:$port_manifest/files/filelist.xml" \
      "$updater" --update --quiet -C "$work/players/$p" > /dev/null 2>&1 &
    runs+=($!)
  done
  for run in "${runs[@]}"; do wait "$run" || failed=$((failed + 1)); done
  [ "$failed" -eq 0 ] || { echo "$failed of $PLAYERS runs failed" >&2; exit 1; }
  # nginx logs a request once it has sent it: one more request is logged after all.
  for name in m1 m2 m3; do
    local port_var="port_$name"
    curl -s -o /dev/null "http://127.0.0.1:${!port_var}/files/mark"
    for _ in $(seq 100); do grep -q "^/files/mark " "$work/logs/$name.log" && break; sleep 0.1; done
  done
  local b1 b2 b3 total
  b1=$(bytes m1) b2=$(bytes m2) b3=$(bytes m3)
  total=$((b1 + b2 + b3))
  expected=$(( $(cat "$work"/release/*.bin | wc -c) * PLAYERS ))
  [ "$total" -eq "$expected" ] || { echo "the mirrors sent $total bytes, not $expected" >&2; exit 1; }
  /usr/bin/python3 -c 'import sys; t = sum(map(int, sys.argv[1:])); print(" ".join("%.1f" % (100.0 * int(b) / t) for b in sys.argv[1:]))' "$b1" "$b2" "$b3"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "$PLAYERS runs at once, $FILES files ($(($(cat "$work"/release/*.bin | wc -c) / 1024)) KiB) each, $ROUNDS rounds; load: $(uptime | sed 's/.*load average: //')"
printf '%-8s %-7s %-28s %-9s %-12s %s\n' weights mirror "shares by round (%)" median goal met
for weights in "- - -" "1 1 1" "3 1 1"; do
  read -r w1 w2 w3 <<< "$weights"
  : > "$work/shares"
  for _ in $(seq "$ROUNDS"); do round "$w1" "$w2" "$w3" >> "$work/shares"; done
  for m in 1 2 3; do
    shares=$(awk -v m="$m" '{ printf "%s ", $m }' "$work/shares")
    med=$(awk -v m="$m" '{ print $m }' "$work/shares" | median)
    goal="-" met="-"
    if [ "$weights" = "1 1 1" ]; then goal="25-42 %" low=25 high=42
    elif [ "$weights" = "3 1 1" ] && [ "$m" -eq 1 ]; then goal="50-70 %" low=50 high=70; fi
    [ "$goal" = - ] || met=$(awk -v v="$med" -v l="$low" -v h="$high" 'BEGIN { print (v >= l && v <= h) ? "yes" : "NO" }')
    label=${weights// /:}; [ "$weights" = "- - -" ] && label=none
    printf '%-8s %-7s %-28s %-9s %-12s %s\n' "$label" "$m" "$shares" "$med" "$goal" "$met"
  done
done
