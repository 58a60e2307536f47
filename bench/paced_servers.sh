# What the delta benchmarks share: the tools they compare against, the programs,
# a scratch folder that goes with the script, and nginx behind a proxy paced to
# 10 MB/s beside an rsync daemon, both serving $work/www.
# Sourced by bench/delta.sh and bench/rename.sh from the repository's root.

# paced_setup NAME: installs what is missing, builds, makes $work (quorv-NAME-XXXXXX)
# and picks the ports; sets updater, tool, work, nginx_port, rsync_port, rate.
paced_setup() {
  bash scripts/install-deps.sh
  if ! command -v zsync >/dev/null || ! command -v rsync >/dev/null; then
    sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends zsync rsync >/dev/null
  fi
  build=${BUILD_DIR:-build}
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target QuorvUpdater QuorvManifest >/dev/null
  updater=$(realpath "$build/QuorvUpdater")
  tool=$(realpath "$build/QuorvManifest")
  work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-$1-XXXXXX")
  cleanup() {
    kill ${PROXY_PID:-} ${RSYNC_PID:-} 2>/dev/null || true
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
  }
  trap cleanup EXIT
  chmod 755 "$work"
  mkdir -p "$work/logs"
  free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
  nginx_port=${NGINX_PORT:-$(free_port)}
  rsync_port=${RSYNC_PORT:-$(free_port)}
  rate=10000000
}

# start_paced_servers: nginx (its log counts the bytes sent), the paced proxy and the
# rsync daemon over $work/www; sets proxy and results. The helpers below read them.
start_paced_servers() {
cat > "$work/nginx.conf" <<CONF
daemon on; pid $work/nginx.pid; error_log $work/logs/nginx-error.log; worker_processes 1;
events { worker_connections 256; }
http {
  log_format sent '\$request_uri \$status \$bytes_sent';
  access_log $work/logs/access.log sent;
  sendfile on;
  server { listen 127.0.0.1:$nginx_port; root $work/www; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
/usr/bin/python3 -u bench/pace_proxy.py "$nginx_port" "$rate" ${PROXY_PORT:-} > "$work/logs/proxy.port" &
PROXY_PID=$!
for _ in $(seq 100); do grep -q PORT "$work/logs/proxy.port" && break; sleep 0.1; done
proxy=$(awk '{print $2}' "$work/logs/proxy.port")
cat > "$work/rsyncd.conf" <<CONF
use chroot = no
[www]
  path = $work/www
  read only = yes
CONF
rsync --daemon --no-detach --address=127.0.0.1 --port="$rsync_port" --config="$work/rsyncd.conf" &
RSYNC_PID=$!
sleep 0.5
  results=$work/results
  : > "$results"
}
sent() { awk '{s += $3} END {print s + 0}' "$work/logs/access.log"; }
reset_log() { : > "$work/logs/access.log"; kill -USR1 "$(cat "$work/nginx.pid")"; sleep 0.2; : > "$work/logs/access.log"; }
now() { date +%s.%N; }
record() { echo "$1 $2 $3 $4" >> "$results"; } # case tool seconds bytes
