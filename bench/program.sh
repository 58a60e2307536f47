#!/usr/bin/env bash
# The whole program: QuorvUpdater --update fetching a 1 GiB file from nginx on loopback
# (manifest over local FTP) against curl -o fetching the same file, with the peak
# resident memory of both; then the same release signed (a sha256 on the entry,
# the manifest's signature) fetched by the updater built with the public key.
# Goals: time <= 1.05 x curl's, memory < 48 MiB; signed <= 1.15 x the SHA-256 limit of
# this processor (the time `openssl speed -evp sha256` gives for 1 GiB at its 16384-byte
# blocks), and its processor time <= the unsigned run's plus the hash's.
# Best of RUNS (3) runs each; the signed run and the limit alternate RUNS times and
# their medians are compared, so that both see the machine's load alike.
# NGINX_PORT=N takes a fixed port for nginx.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
RUNS=${RUNS:-3}
cmake --build "$build" --target QuorvUpdater QuorvUpdaterSigned QuorvManifest >/dev/null
program=$(realpath "$build/QuorvUpdater")
signed=$(realpath "$build/tests/QuorvUpdaterSigned")
tool=$(realpath "$build/QuorvManifest")
keys=$(realpath "$build/tests/signing")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
mkdir -p "$work/logs" "$work/out" "$work/remote/quorv" "$work/release"
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
source demo/servers.sh
start_servers "$work/remote" "$work/logs"
# The file comes from nginx, as from a real mirror: a server of our own in Python would
# take a core's worth of the machine's two from the run it serves.
nginx_port=${NGINX_PORT:-$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
mkdir -p "$work/nginx"
chmod 755 "$work" # nginx's workers run as another user
cat > "$work/nginx/nginx.conf" <<CONF
daemon on;
pid $work/nginx/nginx.pid;
error_log $work/logs/nginx-error.log;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx;
  server { listen 127.0.0.1:$nginx_port; location /files/ { alias $work/remote/; } }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>/dev/null
for _ in $(seq 100); do [ -f "$work/nginx/nginx.pid" ] && break; sleep 0.1; done
DEMO_LIVE_MIRROR="http://127.0.0.1:$nginx_port/files/"
head -c 1073741824 /dev/urandom > "$work/release/big.bin"
ln "$work/release/big.bin" "$work/remote/big.bin"
"$tool" make "$work/release" --version 1 --mirror "$DEMO_LIVE_MIRROR" -o "$work/remote/quorv/filelist.xml" 2>/dev/null
"$tool" make "$work/release" --version 1 --mirror "$DEMO_LIVE_MIRROR" --sign "$keys/quorv.key" \
  -o "$work/remote/quorv/signed.xml" 2>/dev/null

# best COMMAND...: "<best wall time of $RUNS runs> <peak KiB> <processor seconds of that
# run>", each run into an empty folder.
best() {
  local fastest="" t m c cpu=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$work/out"; mkdir "$work/out"
    sync # the last run's write-back is not this run's cost
    read -r t m c < <(cd "$work/out" && /usr/bin/python3 "$root/bench/measure.py" "$@")
    if [ -z "$fastest" ] || (( $(echo "$t < $fastest" | bc -l) )); then fastest=$t; cpu=$c; fi
  done
  echo "$fastest $m $cpu"
}

read -r ours mem_ours cpu_ours < <(best "$program" --update)
cmp -s "$work/out/big.bin" "$work/release/big.bin" || { echo "download differs"; exit 1; }
# The signed run, each followed by the SHA-256 limit measured anew: "<seconds> <peak KiB>
# <processor seconds> <limit seconds>" a line.
for _ in $(seq "$RUNS"); do
  rm -rf "$work/out"; mkdir "$work/out"
  sync
  read -r t m c < <(cd "$work/out" && QUORV_MANIFEST_URL="${QUORV_MANIFEST_URL%filelist.xml}signed.xml" \
    /usr/bin/python3 "$root/bench/measure.py" "$signed" --update)
  cmp -s "$work/out/big.bin" "$work/release/big.bin" || { echo "signed download differs" >&2; exit 1; }
  rate=$(openssl speed -mr -evp sha256 -bytes 16384 -seconds 1 2>/dev/null | awk -F: '$1 == "+F" { print $4 }')
  echo "$t $m $c $(echo "1073741824 / $rate" | bc -l)"
done > "$work/signed.txt"
median() { sort -g -k"$1" "$work/signed.txt" | awk -v k="$1" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
read -r ours_signed _ cpu_signed _ < <(sort -g -k1 "$work/signed.txt" | awk '{ l[NR] = $0 } END { print l[int((NR + 1) / 2)] }')
mem_signed=$(sort -g -k2 "$work/signed.txt" | tail -1 | awk '{ print $2 }')
limit=$(median 4)
read -r theirs mem_curl _ < <(best curl -s -o big.bin "${DEMO_LIVE_MIRROR}big.bin")
# The signed run's floor: SHA-256 alone over the same bytes, on one core; and what a
# careful user does by hand: download, then check.
read -r floor _ cpu_floor < <(best openssl dgst -sha256 "$work/release/big.bin")
read -r by_hand _ < <(best sh -c "curl -s -o big.bin '${DEMO_LIVE_MIRROR}big.bin' && sha256sum big.bin")
printf 'QuorvUpdater --update 1 GiB: %.3fs, curl -o %.3fs, ratio %.3f (goal <= 1.05); peak memory %d KiB vs curl %d KiB (goal < 48 MiB)\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" "$mem_ours" "$mem_curl"
printf 'Signed release (sha256 checked): %.3fs, ratio %.3f to the SHA-256 limit, openssl speed -evp sha256 at 16384-byte blocks: %.3fs for 1 GiB (goal <= 1.15; medians of %d interleaved); peak memory %d KiB\n' \
  "$ours_signed" "$(echo "$ours_signed / $limit" | bc -l)" "$limit" "$RUNS" "$mem_signed"
printf '  processor time: signed %.3fs, unsigned %.3fs + openssl dgst %.3fs = %.3fs, ratio %.3f (goal <= 1.0)\n' \
  "$cpu_signed" "$cpu_ours" "$cpu_floor" "$(echo "$cpu_ours + $cpu_floor" | bc -l)" \
  "$(echo "$cpu_signed / ($cpu_ours + $cpu_floor)" | bc -l)"
printf '  floor, openssl dgst -sha256 of the file: %.3fs; curl -o then sha256sum: %.3fs, ratio %.3f\n' \
  "$floor" "$by_hand" "$(echo "$ours_signed / $by_hand" | bc -l)"
