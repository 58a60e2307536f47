#!/usr/bin/env bash
# One big file from several mirrors: three nginx mirrors, each behind a proxy paced to
# 5 MB/s, serve one 200 MiB file with its block map. Times, medians of ROUNDS rounds
# (default 3) whose runs alternate: ours with the three mirrors, ours with the first
# alone, `aria2c -s 3 -x 1` with the three URLs, and curl from the first. Goals: ours
# with three at most 0.4 of ours with one, and no slower than aria2c.
# Each proxy listens on a loopback address of its own (127.0.0.1 to .3): aria2c counts
# connections per host name, so three ports of one address would be one server to it.
# Usage: bash bench/spread.sh   (ROUNDS=N, SIZE_MIB=N, RATE=bytes a second)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-3}
size_mib=${SIZE_MIB:-200}
rate=${RATE:-5000000}

bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target QuorvUpdater QuorvManifest >/dev/null
updater=$(realpath "$build/QuorvUpdater")
tool=$(realpath "$build/QuorvManifest")
# The peer and the server. Debian starts an installed nginx at once: not here.
if ! command -v nginx >/dev/null || ! command -v aria2c >/dev/null; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  printf '#!/bin/sh\nexit 101\n' | $sudo_cmd tee /usr/sbin/policy-rc.d >/dev/null
  $sudo_cmd chmod +x /usr/sbin/policy-rc.d
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends nginx-light aria2 >/dev/null
  $sudo_cmd rm -f /usr/sbin/policy-rc.d
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-spread-XXXXXX")
proxies=()
cleanup() {
  for pid in "${proxies[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/logs"
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

echo "== making the ${size_mib} MiB file and its manifests"
head -c "$((size_mib << 20))" /dev/urandom > "$work/www/pak0.pk3"

# One nginx, three servers on their own ports (three mirrors with one log), each
# behind its own paced proxy.
ports=($(free_port) $(free_port) $(free_port))
{
  echo "daemon on; pid $work/nginx.pid; error_log $work/logs/nginx-error.log; worker_processes 1;"
  echo "events { worker_connections 256; }"
  echo "http { access_log off; sendfile on;"
  for port in "${ports[@]}"; do echo "  server { listen 127.0.0.1:$port; root $work/www; }"; done
  echo "}"
} > "$work/nginx.conf"
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
bases=()
for i in 0 1 2; do
  /usr/bin/python3 -u bench/pace_proxy.py "${ports[$i]}" "$rate" 0 "127.0.0.$((i + 1))" > "$work/logs/proxy$i.port" &
  proxies+=($!)
  for _ in $(seq 100); do grep -q PORT "$work/logs/proxy$i.port" && break; sleep 0.1; done
  bases+=("http://127.0.0.$((i + 1)):$(awk '{print $2}' "$work/logs/proxy$i.port")")
done

mkdir -p "$work/release"
ln "$work/www/pak0.pk3" "$work/release/pak0.pk3"
"$tool" make "$work/release" --version 1 --mirror "${bases[0]}/" "${bases[1]}/" "${bases[2]}/" \
  -o "$work/www/three.xml" >/dev/null 2>&1
"$tool" make "$work/release" --version 1 --mirror "${bases[0]}/" -o "$work/www/one.xml" >/dev/null 2>&1
mv "$work/release/pak0.pk3.quorv-map" "$work/www/"
chmod -R a+rX "$work/www"

now() { date +%s.%N; }
fresh() { rm -rf "$work/run"; mkdir -p "$work/run"; }
check() { cmp -s "$work/run/pak0.pk3" "$work/www/pak0.pk3" || { echo "$1: wrong result"; exit 1; }; }
: > "$work/results"
ours() { # manifest name
  fresh; local t0; t0=$(now)
  (cd "$work/run" && QUORV_MANIFEST_URL="${bases[0]}/$2.xml" "$updater" --update >/dev/null 2>"$work/logs/ours.err")
  echo "$1 $(echo "$(now) - $t0" | bc)" >> "$work/results"; check "$1"
}
echo "== $rounds rounds, load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  ours ours-3 three
  ours ours-1 one
  fresh; t0=$(now)
  aria2c -q -d "$work/run" -o pak0.pk3 -s 3 -x 1 --file-allocation=none --allow-overwrite=true \
    "${bases[0]}/pak0.pk3" "${bases[1]}/pak0.pk3" "${bases[2]}/pak0.pk3"
  echo "aria2c $(echo "$(now) - $t0" | bc)" >> "$work/results"; check aria2c
  fresh; t0=$(now)
  curl -s -o "$work/run/pak0.pk3" "${bases[0]}/pak0.pk3"
  echo "curl $(echo "$(now) - $t0" | bc)" >> "$work/results"; check curl
  echo "   round $round done, load: $(cut -d' ' -f1-3 /proc/loadavg)"
done

/usr/bin/python3 - "$work/results" "$size_mib" "$rate" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, seconds = line.split()
    times.setdefault(name, []).append(float(seconds))
median = {name: statistics.median(values) for name, values in times.items()}
print("%d MiB, three mirrors each paced to %.1f MB/s; medians of %d runs"
      % (int(sys.argv[2]), int(sys.argv[3]) / 1e6, len(times["ours-3"])))
print("%-28s %9s %12s %12s" % ("run", "seconds", "vs ours-1", "vs aria2c"))
labels = {"ours-3": "ours, three mirrors", "ours-1": "ours, one mirror", "aria2c": "aria2c -s 3 -x 1, three URLs",
          "curl": "curl, one mirror"}
for name in ("ours-3", "ours-1", "aria2c", "curl"):
    print("%-28s %9.2f %12.2f %12.2f" % (labels[name], median[name], median[name] / median["ours-1"],
                                         median[name] / median["aria2c"]))
print("all runs: " + "; ".join("%s %s" % (n, " ".join("%.2f" % t for t in times[n])) for n in times))
ok_one = median["ours-3"] <= 0.4 * median["ours-1"]
ok_aria = median["ours-3"] <= median["aria2c"]
print("goal, at most 0.4 of one mirror's time: %s; goal, no slower than aria2c: %s"
      % ("met" if ok_one else "missed", "met" if ok_aria else "missed"))
PY
