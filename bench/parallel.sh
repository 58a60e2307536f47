#!/usr/bin/env bash
# Many files over a link with a round trip of 20 ms: QuorvUpdater --update against
# curl one after another (one config file), curl --parallel --parallel-max 8 and
# aria2c -j 8, each from an empty folder, fetching 500 files of 16 KiB and 200 files
# of 1 MiB from nginx through a delay proxy (10 ms each way), then the same (and 2,000
# files of 4 KiB) without the proxy. Goal: ours no slower than curl --parallel through the proxy, and no
# slower than curl sequential on loopback; peak memory under 48 MiB.
# NGINX_PORT=N and PROXY_PORT=N take fixed ports, to run beside other servers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
# The peers and the server. Debian starts an installed nginx at once: not here.
if ! command -v nginx >/dev/null || ! command -v aria2c >/dev/null; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  printf '#!/bin/sh\nexit 101\n' | $sudo_cmd tee /usr/sbin/policy-rc.d >/dev/null
  $sudo_cmd chmod +x /usr/sbin/policy-rc.d
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends nginx-light aria2 >/dev/null
  $sudo_cmd rm -f /usr/sbin/policy-rc.d
fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target QuorvUpdater >/dev/null
program=$(realpath "$build/QuorvUpdater")
measure="/usr/bin/python3 $root/bench/measure.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-parallel-XXXXXX")
trap 'kill ${PROXY_PID:-} 2>/dev/null; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/www/tiny" "$work/www/small" "$work/www/large" "$work/logs"
chmod 755 "$work" # nginx's workers run as another user

/usr/bin/python3 - "$work/www" <<'PY'
import os, sys, zlib
root = sys.argv[1]
for folder, count, size in (("tiny", 2000, 4096), ("small", 500, 16 * 1024), ("large", 200, 1 << 20)):
    with open(os.path.join(root, folder + ".list"), "w") as names:
        for i in range(count):
            name = "file%04d.bin" % i
            data = os.urandom(size)
            with open(os.path.join(root, folder, name), "wb") as f:
                f.write(data)
            names.write("%s %d\n" % (name, zlib.crc32(data)))
PY
chmod -R a+rX "$work/www"

port=${NGINX_PORT:-$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/logs/nginx-error.log;
worker_processes 1;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/tmp;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
/usr/bin/python3 -u bench/delay_proxy.py "$port" 10 ${PROXY_PORT:-} > "$work/logs/proxy.port" &
PROXY_PID=$!
for _ in $(seq 100); do grep -q PORT "$work/logs/proxy.port" && break; sleep 0.1; done
proxy=$(awk '{print $2}' "$work/logs/proxy.port")

# best OUT_DIR RUN_DIR COMMAND...: "<best wall time of $RUNS runs> <peak KiB>", each
# run into an empty OUT_DIR.
RUNS=${RUNS:-3}
best() {
  local out=$1 dir=$2 fastest="" t m; shift 2
  for _ in $(seq "$RUNS"); do
    rm -rf "$out"; mkdir "$out"
    read -r t m _ < <(cd "$dir" && $measure "$@")
    if [ -z "$fastest" ] || (( $(echo "$t < $fastest" | bc -l) )); then fastest=$t; fi
  done
  echo "$fastest $m"
}

# run_set NAME FOLDER HOSTPORT: one line of times for the four tools.
run_set() {
  local label=$1 folder=$2 hostport=$3 base="http://$3/$2/"
  local manifest="$work/www/$folder-$hostport.xml"
  { printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files>\n' "$base"
    while read -r name crc; do printf '<f name="%s" crc="%s"/>\n' "$name" "$crc"; done < "$work/www/$folder.list"
    printf '</files></update></document>\n'; } > "$manifest"
  : > "$work/curl.cfg"; : > "$work/aria2.list"
  while read -r name _; do
    printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$name" "$name" >> "$work/curl.cfg"
    printf '%s%s\n' "$base" "$name" >> "$work/aria2.list"
  done < "$work/www/$folder.list"
  local ours mem curl_seq curl_par aria m
  read -r ours mem < <(best "$work/out" "$work/out" env QUORV_MANIFEST_URL="http://$hostport/$(basename "$manifest")" "$program" --update)
  [ "$(ls "$work/out" | wc -l)" -eq "$(wc -l < "$work/www/$folder.list")" ] || { echo "ours did not fetch every file"; exit 1; }
  read -r curl_seq m < <(best "$work/out" "$work/out" curl -s -K "$work/curl.cfg")
  read -r curl_par m < <(best "$work/out" "$work/out" curl -s --parallel --parallel-max 8 -K "$work/curl.cfg")
  read -r aria m < <(best "$work/out" "$work" aria2c -q -j 8 -d "$work/out" -i "$work/aria2.list")
  printf '%-34s ours %6.2fs  curl %6.2fs  curl --parallel %6.2fs  aria2c %6.2fs  ours/curl-parallel %.2f  ours/curl %.2f  peak %d KiB\n' \
    "$label" "$ours" "$curl_seq" "$curl_par" "$aria" "$(echo "$ours / $curl_par" | bc -l)" "$(echo "$ours / $curl_seq" | bc -l)" "$mem"
}

run_set "500 x 16 KiB, 20 ms round trip" small "127.0.0.1:$proxy"
run_set "200 x 1 MiB, 20 ms round trip" large "127.0.0.1:$proxy"
run_set "2000 x 4 KiB, loopback" tiny "127.0.0.1:$port"
run_set "500 x 16 KiB, loopback" small "127.0.0.1:$port"
run_set "200 x 1 MiB, loopback" large "127.0.0.1:$port"
