#!/usr/bin/env bash
# Many files over a link with a round trip of 20 ms: QuorvUpdater --update against
# curl one after another (one config file), curl --parallel --parallel-max 8 and
# aria2c -j 8, each from an empty folder, fetching 500 files of 16 KiB and 200 files
# of 1 MiB from nginx through a delay proxy (10 ms each way), then the same (and 2,000
# files of 4 KiB) without the proxy. Goal: ours no slower than curl --parallel through the proxy, and no
# slower than curl sequential on loopback; peak memory under 48 MiB.
# Then HTTP/2: nginx over TLS behind a proxy of 50 ms each way (TLS passes through it),
# 2,000 files of 4 KiB and 500 of 16 KiB, ours (and ours with QUORV_MAX_TRANSFERS=64)
# against curl --parallel --parallel-max 100, the median of runs that alternate between
# them. Goal: ours at most 1.0 of curl. The test authority of its certificate is
# trusted only inside a private mount namespace (a bundle bind-mounted over the
# system's), never in the system's store; that needs root and unshare, and without
# them these rows are skipped. H2_ONLY=1 runs only them; PROGRAM=PATH measures that
# build of the updater (one from before a change) in place of this tree's.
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
if [ -z "${PROGRAM:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target QuorvUpdater >/dev/null
fi
program=$(realpath "${PROGRAM:-$build/QuorvUpdater}")
measure="/usr/bin/python3 $root/bench/measure.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-parallel-XXXXXX")
trap 'kill ${PROXY_PID:-} ${H2_PROXY_PID:-} 2>/dev/null; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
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

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=${NGINX_PORT:-$(free_port)}
h2port=$(free_port)
# A test authority and a certificate for 127.0.0.1 from it, for the HTTP/2 rows.
store=/etc/ssl/certs/ca-certificates.crt # libcurl's and curl's bundle on Debian
(cd "$work" && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorv bench authority" \
    -keyout ca.key -out ca.crt 2>/dev/null \
  && openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null \
  && printf 'subjectAltName=IP:127.0.0.1\n' > san.ext \
  && openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext \
    -out server.crt 2>/dev/null && cat "$store" ca.crt > bundle.crt)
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
  server {
    listen 127.0.0.1:$h2port ssl http2; root $work/www;
    ssl_certificate $work/server.crt; ssl_certificate_key $work/server.key;
  }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
/usr/bin/python3 -u bench/delay_proxy.py "$port" 10 ${PROXY_PORT:-} > "$work/logs/proxy.port" &
PROXY_PID=$!
/usr/bin/python3 -u bench/delay_proxy.py "$h2port" 50 > "$work/logs/h2proxy.port" &
H2_PROXY_PID=$!
for _ in $(seq 100); do grep -q PORT "$work/logs/proxy.port" && grep -q PORT "$work/logs/h2proxy.port" && break; sleep 0.1; done
proxy=$(awk '{print $2}' "$work/logs/proxy.port")
h2proxy=$(awk '{print $2}' "$work/logs/h2proxy.port")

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

# $work/trusted COMMAND...: runs COMMAND where the bench's authority is trusted.
printf '#!/bin/sh\nexec unshare -m -- sh -c '"'"'mount --bind "$0" %s && exec "$@"'"'"' %s "$@"\n' \
  "$store" "$work/bundle.crt" > "$work/trusted"
chmod +x "$work/trusted"

# median VALUE...
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# run_h2_set NAME FOLDER: ours, ours with QUORV_MAX_TRANSFERS=64 and curl --parallel
# --parallel-max 100 over HTTP/2 through the delay proxy, $RUNS rounds of the three in
# turn; the median of each, and ours' peak memory.
run_h2_set() {
  local label=$1 folder=$2 base="https://127.0.0.1:$h2proxy/$2/"
  local manifest="$work/www/$folder-h2.xml"
  { printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files>\n' "$base"
    while read -r name crc; do printf '<f name="%s" crc="%s"/>\n' "$name" "$crc"; done < "$work/www/$folder.list"
    printf '</files></update></document>\n'; } > "$manifest"
  : > "$work/curl.cfg"
  while read -r name _; do printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$name" "$name" >> "$work/curl.cfg"; done < "$work/www/$folder.list"
  local url="https://127.0.0.1:$h2proxy/$(basename "$manifest")" t m peak=0
  local -a ours=() ours64=() curl_par=()
  for _ in $(seq "$RUNS"); do
    for tool in ours ours64 curl; do
      rm -rf "$work/out"; mkdir "$work/out"
      case $tool in
        ours) command=(env QUORV_MANIFEST_URL="$url" "$program" --update) ;;
        ours64) command=(env QUORV_MAX_TRANSFERS=64 QUORV_MANIFEST_URL="$url" "$program" --update) ;;
        curl) command=(curl -s --parallel --parallel-max 100 -K "$work/curl.cfg") ;;
      esac
      read -r t m _ < <(cd "$work/out" && $measure "$work/trusted" "${command[@]}")
      [ "$(ls "$work/out" | wc -l)" -eq "$(wc -l < "$work/www/$folder.list")" ] || { echo "$tool did not fetch every file"; exit 1; }
      case $tool in
        ours) ours+=("$t"); [ "$m" -gt "$peak" ] && peak=$m ;;
        ours64) ours64+=("$t") ;;
        curl) curl_par+=("$t") ;;
      esac
    done
  done
  local o o64 c
  o=$(median "${ours[@]}"); o64=$(median "${ours64[@]}"); c=$(median "${curl_par[@]}")
  printf '%-38s ours %6.2fs  ours at 64 %6.2fs  curl --parallel-max 100 %6.2fs  ours/curl %.2f  ours at 64/curl %.2f  peak %d KiB\n' \
    "$label" "$o" "$o64" "$c" "$(echo "$o / $c" | bc -l)" "$(echo "$o64 / $c" | bc -l)" "$peak"
}

if [ -z "${H2_ONLY:-}" ]; then
  run_set "500 x 16 KiB, 20 ms round trip" small "127.0.0.1:$proxy"
  run_set "200 x 1 MiB, 20 ms round trip" large "127.0.0.1:$proxy"
  run_set "2000 x 4 KiB, loopback" tiny "127.0.0.1:$port"
  run_set "500 x 16 KiB, loopback" small "127.0.0.1:$port"
  run_set "200 x 1 MiB, loopback" large "127.0.0.1:$port"
fi
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null && [ -f "$work/bundle.crt" ]; then
  echo "HTTP/2 over TLS, 100 ms round trip (median of $RUNS interleaved runs; load: $(cut -d' ' -f1-3 /proc/loadavg)):"
  run_h2_set "2000 x 4 KiB, HTTP/2, 100 ms round trip" tiny
  run_h2_set "500 x 16 KiB, HTTP/2, 100 ms round trip" small
else
  echo "HTTP/2 rows skipped: the private mount namespace that trusts the bench's authority needs root and unshare"
fi
