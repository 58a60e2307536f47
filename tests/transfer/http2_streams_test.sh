#!/usr/bin/env bash
# HTTP/2: a mirror's transfers as streams of one connection, the program end to end
# against nginx (tests/servers/nginx_mirror.py) over HTTPS with a certificate from a
# test authority that only this test's mount namespace trusts (a bundle bind-mounted
# over the system's). Each file is held for a second (/held/: 2,000 bytes at 2 KiB a
# second), so nginx's log shows how many requests overlapped. Rows:
#   streams      HTTP/2 at 12 streams a connection: once the first round is through,
#                more at once than the 8 of a mirror of a connection a transfer; never
#                more than the 12; all on one connection, the one the manifest came on,
#                and no other opened;
#   one          the same with QUORV_MAX_TRANSFERS=1: one at a time;
#   connections  HTTPS without HTTP/2: 8 at once, never more, also past the first round;
#   crowded      HTTP/2 at 100 streams, but the server serves 12 at once and answers
#                503 past that: every file arrives, and the refusals stay few (the
#                mirror gets fewer streams, not the same number again and again);
#   closing      HTTP/2, each connection closed after 100 requests (a GOAWAY, with
#                streams past the last it takes still in flight, which libcurl sends
#                again on another connection): every file arrives in time;
#   one-each     HTTP/2, each connection closed after one request, as keepalive_requests 1
#                closes it: the streams its GOAWAY left unprocessed go again, and once
#                a connection is seen to carry one, each file gets its own: every file
#                arrives, none failed.
# The machine's store is never touched. The servers end with the test however it ends:
# killed with it (the parent death signal) or by the trap. Needs root (the mount
# namespace), nginx and unshare; skipped (status 77) without them.
# Usage: http2_streams_test.sh QUORVUPDATER
set -uo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
store=/etc/ssl/certs/ca-certificates.crt # libcurl's bundle on Debian
[ "$(id -u)" -eq 0 ] || { echo "skipped: the mount namespace needs root"; exit 77; }
command -v nginx > /dev/null || [ -x /usr/sbin/nginx ] || { echo "skipped: no nginx"; exit 77; }
[ -f "$store" ] || { echo "skipped: no system certificate bundle at $store"; exit 77; }
unshare -m true 2> /dev/null || { echo "skipped: unshare cannot make a mount namespace here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-http2-XXXXXX")
source "$root/tests/support/tls_fixture.sh"

cd "$work"
test_authority server
chmod 755 "$work" # nginx's workers may run as another user
mkdir -p remote install

# start_nginx NAME [--http2 STREAMS]: a mirror over remote/; its port in port_NAME.
start_nginx() {
  local name=$1
  shift
  setpriv --pdeathsig TERM /usr/bin/python3 -u "$root/tests/servers/nginx_mirror.py" "$work/remote" \
    "$work/$name.log" --tls "$work/server.crt" "$work/server.key" "$@" > "$work/$name.port" 2> "$work/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q PORT "$work/$name.port" && break
    kill -0 "${pids[-1]}" 2> /dev/null || break
    sleep 0.1
  done
  grep -q PORT "$work/$name.port" || { echo "FAIL: nginx ($name) did not start within 10 s"; cat "$work/$name.err"; exit 1; }
  printf -v "port_$name" '%s' "$(awk '{print $2}' "$work/$name.port")"
}
start_nginx h2 --http2 12
start_nginx crowd --http2 100
start_nginx goaway --http2 128 100
start_nginx single --http2 128 1
start_nginx h1

# in_namespace COMMAND...: runs COMMAND where the test authority is trusted.
in_namespace() {
  unshare -m -- sh -c 'mount --bind "$0" '"$store"' && exec "$@"' "$work/bundle.crt" "$@"
}

# overlap LOG LOCATION: the most requests for LOCATION that nginx served at one time;
# the same of those that began once the first had ended (a mirror past its first
# round), and of those that began before (its first round); and how many connections
# carried them. From each request's end and duration
# (a millisecond's rounding either way is not an overlap).
overlap() {
  /usr/bin/python3 - "$1" "$2" << 'PY'
import sys
spans, connections = [], set()
for line in open(sys.argv[1]):
    uri, status, _, _, connection, _, end, took = line.split()
    if not uri.startswith(sys.argv[2]) or status != "200":
        continue
    connections.add(connection)
    spans.append((float(end) - float(took) + 0.002, float(end) - 0.002))
def most(chosen):
    events = sorted([(start, 1) for start, _ in chosen] + [(end, -1) for _, end in chosen])
    now = top = 0
    for _, step in events:
        now += step
        top = max(top, now)
    return top
first_end = min(spans)[1]
print(most(spans), most([s for s in spans if s[0] >= first_end]), most([s for s in spans if s[0] < first_end]),
      len(connections))
PY
}

# accepted PORT: the connections nginx at PORT has accepted, this question's own among them.
accepted() {
  curl -sk "https://127.0.0.1:$1/status" | awk 'NF == 3 && $1 ~ /^[0-9]+$/ {print $1}'
}

# make_files NAME COUNT SIZE: COUNT random files of SIZE bytes, remote/NAME1.bin on, and
# their manifest entries on standard output; one process for them all, since one a file
# costs more than the transfers on a busy machine.
make_files() {
  /usr/bin/python3 - "$@" << 'PY'
import os, sys, zlib
name, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, count + 1):
    data = os.urandom(size)
    with open("remote/%s%d.bin" % (name, i), "wb") as f:
        f.write(data)
    sys.stdout.write('<f name="%s%d.bin" crc="%d" size="%d"/>' % (name, i, zlib.crc32(data), size))
PY
}

# Row: name, server, location, files, QUORV_MAX_TRANSFERS ("-": none), the fewest
# requests at once in the first round (a mirror known to multiplex from the manifest's
# connection fills it at once) and after it, the most at any time, the most
# connections for them ("-": any), and whether every file came on the manifest's
# connection ("-": not asked).
rows=(
  "streams h2 /held/ 40 - 12 9 12 1 yes"
  "one h2 /held/ 2 1 1 1 1 - yes"
  "connections h1 /held/ 24 - 1 8 8 - -"
  "crowded crowd /crowded/ 40 - 12 9 12 - -"
  "closing goaway /files/ 150 - 0 0 128 - -"
  "one-each single /files/ 30 - 0 0 128 - -"
)
for row in "${rows[@]}"; do
  read -r name server location count transfers first fewest most connections shared <<< "$row"
  rm -f remote/* install/*
  manifest='<document><update version="1"><mirrors><m url="https://127.0.0.1:%s%s"/></mirrors><files>'
  manifest+=$(make_files "$name" "$count" 2000)
  port_var="port_$server"
  # shellcheck disable=SC2059 # the manifest is the format
  printf "$manifest</files></update></document>\n" "${!port_var}" "$location" > "remote/filelist.xml"
  chmod -R a+rX remote
  : > "$work/$server.log"
  env=(QUORV_MANIFEST_URL="https://127.0.0.1:${!port_var}/files/filelist.xml")
  [ "$transfers" = - ] || env+=(QUORV_MAX_TRANSFERS="$transfers")
  accepted_before=$(accepted "${!port_var}")
  (cd install && in_namespace env "${env[@]}" timeout 60 "$program" --update > /dev/null 2> "$work/err")
  status=$?
  [ "$status" -eq 0 ] || { fail "$name: exit status $status"; grep -v "^Downloading" "$work/err"; }
  missing=0
  for i in $(seq "$count"); do
    cmp -s "install/$name$i.bin" "remote/$name$i.bin" || missing=$((missing + 1))
  done
  [ "$missing" -eq 0 ] || fail "$name: $missing of $count files not installed"
  read -r seen later began carried < <(overlap "$work/$server.log" "$location")
  echo "$name: $seen requests at once ($began in the first round, $later after it), on $carried connections"
  [ "$seen" -le "$most" ] && [ "$later" -ge "$fewest" ] \
    || fail "$name: $seen requests at once and $later after the first round, not $fewest to $most"
  [ "$began" -ge "$first" ] || fail "$name: $began requests at once in the first round, not $first"
  [ "$connections" = - ] || [ "$carried" -le "$connections" ] \
    || fail "$name: the requests came on $carried connections, not $connections"
  if [ "$shared" = yes ]; then
    # nginx's connection number of the manifest's request, and of every file's.
    manifest_connection=$(awk '$1 == "/files/filelist.xml" {print $5}' "$work/$server.log")
    file_connections=$(awk -v where="$location" 'index($1, where) == 1 && $2 == 200 {print $5}' "$work/$server.log" \
      | sort -u | tr '\n' ' ')
    [ -n "$manifest_connection" ] && [ "$file_connections" = "$manifest_connection " ] \
      || fail "$name: the manifest came on connection ${manifest_connection:-none}, the files on ${file_connections:-none}"
    opened=$(($(accepted "${!port_var}") - accepted_before - 1))
    [ "$opened" -eq 1 ] || fail "$name: the run opened $opened connections, not the manifest's one"
  fi
  if [ "$name" = crowded ]; then
    # The first round of streams past the server's 12, then about one a round as the
    # mirror asks for one more; asking all of them again and again would be hundreds.
    refused=$(awk -v where="$location" 'index($1, where) == 1 && $2 == 503' "$work/$server.log" | wc -l)
    echo "$name: $refused refused requests"
    [ "$refused" -le $((100 + count)) ] || fail "$name: $refused refused requests"
  fi
done

[ "$(sha256sum < "$store")" = "$store_before" ] || fail "the system's certificate store changed"
[ "$failures" -eq 0 ] && echo "HTTP/2 streams test passed"
exit "$failures"
