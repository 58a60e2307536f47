#!/usr/bin/env bash
# Many small files on loopback, where a run's per-file costs are not hidden behind a
# link: QuorvUpdater --update against curl --parallel --parallel-max 8, each into an
# empty folder, fetching 2,000 files of 4 KiB and 500 files of 16 KiB from nginx
# (manifest from the same nginx). The two alternate run by run and the medians are
# compared. Goal: ours at most 1.0 of curl's time.
# RUNS=N (default 11) runs of each; OTHER=PROGRAM adds a second build of ours (an older
# one, say) to the alternation; STRACE=1 adds `strace -c -f`'s counts of futex and of
# every call made once a file or more, ours and curl's, from one run each.
# NGINX_PORT=N takes a fixed port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target QuorvUpdater >/dev/null
program=$(realpath "$build/QuorvUpdater")
other=${OTHER:+$(realpath "$OTHER")}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-loopback-XXXXXX")
trap '[ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/www/tiny" "$work/www/small" "$work/logs" "$work/tmp"
chmod 755 "$work" # nginx's workers run as another user

/usr/bin/python3 - "$work/www" <<'PY'
import os, sys, zlib
root = sys.argv[1]
for folder, count, size in (("tiny", 2000, 4096), ("small", 500, 16 * 1024)):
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
nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/tiny.list" && break; sleep 0.1; done

RUNS=${RUNS:-11}
if [ -n "${STRACE:-}" ] && ! command -v strace >/dev/null; then echo "STRACE=1 needs strace (apt-get install strace)"; exit 1; fi

# once OUT COMMAND...: the wall time of one run into an empty OUT.
once() {
  local out=$1; shift
  rm -rf "$out"; mkdir "$out"
  (cd "$out" && /usr/bin/python3 "$root/bench/measure.py" "$@") | awk '{print $1}'
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# calls LABEL COMMAND...: strace -c -f of one run into an empty folder; futex, and the
# calls made at least once a file.
calls() {
  local label=$1 files=$2; shift 2
  rm -rf "$work/out"; mkdir "$work/out"
  (cd "$work/out" && strace -c -f -o "$work/strace.txt" "$@" >/dev/null 2>&1) || true
  awk -v label="$label" -v files="$files" '
    $NF == "futex" { futex = ($4 ~ /^[0-9]+$/) ? $4 : $3 }
    $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" { n = ($4 ~ /^[0-9]+$/) ? $4 : $3; if (n + 0 >= files) busy = busy sprintf(" %s %d", $NF, n) }
    END { printf "  %-6s futex %d;%s\n", label, futex, busy }' "$work/strace.txt"
}

# run_set LABEL FOLDER
run_set() {
  local label=$1 folder=$2 base="http://127.0.0.1:$port/$2/"
  local files; files=$(wc -l < "$work/www/$folder.list")
  { printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files>\n' "$base"
    while read -r name crc; do printf '<f name="%s" crc="%s"/>\n' "$name" "$crc"; done < "$work/www/$folder.list"
    printf '</files></update></document>\n'; } > "$work/www/$folder.xml"
  : > "$work/curl.cfg"
  while read -r name _; do printf 'url = "%s%s"\noutput = "%s"\n' "$base" "$name" "$name" >> "$work/curl.cfg"; done < "$work/www/$folder.list"
  local manifest="http://127.0.0.1:$port/$folder.xml"
  local ours=() peer=() older=()
  for _ in $(seq "$RUNS"); do
    ours+=("$(once "$work/out" env QUORV_MANIFEST_URL="$manifest" "$program" --update)")
    [ "$(ls "$work/out" | wc -l)" -eq "$files" ] || { echo "ours did not fetch every file"; exit 1; }
    peer+=("$(once "$work/out" curl -s --parallel --parallel-max 8 -K "$work/curl.cfg")")
    [ -z "$other" ] || older+=("$(once "$work/out" env QUORV_MANIFEST_URL="$manifest" "$other" --update)")
  done
  local o p; o=$(printf '%s\n' "${ours[@]}" | median); p=$(printf '%s\n' "${peer[@]}" | median)
  printf '%-22s ours %.3fs  curl --parallel %.3fs  ours/curl %.2f' "$label" "$o" "$p" "$(echo "$o / $p" | bc -l)"
  if [ -n "$other" ]; then
    local q; q=$(printf '%s\n' "${older[@]}" | median)
    printf '  other %.3fs  other/curl %.2f' "$q" "$(echo "$q / $p" | bc -l)"
  fi
  printf '  (medians of %d, load %s)\n' "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
  if [ -n "${STRACE:-}" ]; then
    calls ours "$files" env QUORV_MANIFEST_URL="$manifest" "$program" --update
    [ -z "$other" ] || calls other "$files" env QUORV_MANIFEST_URL="$manifest" "$other" --update
    calls curl "$files" curl -s --parallel --parallel-max 8 -K "$work/curl.cfg"
  fi
}

run_set "2000 x 4 KiB, loopback" tiny
run_set "500 x 16 KiB, loopback" small
