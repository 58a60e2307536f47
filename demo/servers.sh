# Sourced by the demo, the window and console tests and the benchmarks: starts the
# FTP server with a throwaway account and the HTTP mirror on free loopback ports.
# The caller's EXIT trap stops them (kill $FTP_PID $HTTP_PID).
start_servers() { # REMOTE_DIR LOG_DIR
  local remote=$1 logs=$2 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$remote"
  DEMO_USER=demo
  DEMO_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  /usr/bin/python3 -u "$root/tests/servers/ftp_server.py" "$remote" "$DEMO_USER" "$DEMO_PASSWORD" > "$logs/ftp.port" 2>/dev/null &
  FTP_PID=$!
  /usr/bin/python3 -u "$root/tests/servers/http_mirror.py" "$remote" > "$logs/http.port" 2>/dev/null &
  HTTP_PID=$!
  # Each server binds a free port itself and reports it once it listens.
  for _ in $(seq 300); do
    grep -q PORT "$logs/ftp.port" 2>/dev/null && grep -q PORT "$logs/http.port" 2>/dev/null && break
    sleep 0.1
  done
  grep -q PORT "$logs/ftp.port" && grep -q PORT "$logs/http.port" \
    || { echo "the local FTP or HTTP server did not start within 30 s" >&2; return 1; }
  FTP_PORT=$(awk '{print $2}' "$logs/ftp.port")
  HTTP_PORT=$(awk '{print $2}' "$logs/http.port")
  export DEMO_LIVE_MIRROR="http://127.0.0.1:$HTTP_PORT/files/"
  export QUORV_MANIFEST_URL="ftp://$DEMO_USER:$DEMO_PASSWORD@127.0.0.1:$FTP_PORT/quorv/filelist.xml"
}

# WORK_DIR [QUORVMANIFEST]: servers over WORK_DIR/remote, a sample installation in
# WORK_DIR/install, and the manifest of the sample release made as a publisher would.
start_sample() {
  local work=$1 root tool
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  tool=${2:-$root/build/QuorvManifest}
  mkdir -p "$work/logs"
  start_servers "$work/remote" "$work/logs"
  /usr/bin/python3 "$root/demo/sample.py" "$work"
  "$tool" make "$work/release" --flat --version 1.4 \
    --mirror "${DEMO_DEAD_MIRROR:-http://127.0.0.1:9/}" --mirror "$DEMO_LIVE_MIRROR" \
    --changelog "Faster hover physics on the canyon track" --changelog "New map: glacier" \
    --notes "Back up your configs before big updates." \
    -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" \
    || { cat "$work/logs/make.err" >&2; return 1; }
}
