#!/usr/bin/env bash
# FTP with TLS, the program end to end against ProFTPD (tests/servers/proftpd_server.py),
# which requires TLS for the login and every transfer where it offers it, so a file that
# arrives went encrypted. The manifest and the files come from one server per row:
#   trusted      a certificate from a test authority that only this test's mount
#                namespace trusts (a bundle bind-mounted over the system's): verified;
#   outside      the same server, run outside the namespace: cannot be verified;
#   self-signed  cannot be verified;
#   plain        no TLS at all.
# Then 16 files, 8 at once, from ProFTPD at mod_tls's defaults, which wants each data
# connection on its own control connection's TLS session: every one arrives. And an
# HTTPS manifest that redirects: to HTTPS it is followed, to plain HTTP never.
# Where the certificate cannot be verified, the run goes on encrypted and says so in one
# line for the host, not one a file. The machine's store is never touched. The servers
# end with the test however it ends: killed with it (the parent death signal) or by the
# trap. Needs root (ProFTPD's chroot into the folder; the mount namespace), ProFTPD
# with mod_tls and unshare; skipped (status 77) without them.
# Usage: ftp_tls_test.sh QUORVUPDATER
set -uo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
store=/etc/ssl/certs/ca-certificates.crt # libcurl's bundle on Debian
[ "$(id -u)" -eq 0 ] || { echo "skipped: ProFTPD's chroot and the mount namespace need root"; exit 77; }
[ -x /usr/sbin/proftpd ] && [ -e /usr/lib/proftpd/mod_tls.so ] \
  || { echo "skipped: no ProFTPD with mod_tls (proftpd-core, proftpd-mod-crypto)"; exit 77; }
[ -f "$store" ] || { echo "skipped: no system certificate bundle at $store"; exit 77; }
unshare -m true 2> /dev/null || { echo "skipped: unshare cannot make a mount namespace here"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-ftptls-XXXXXX")
source "$root/tests/support/tls_fixture.sh"

# A test authority and a certificate for 127.0.0.1 from it; a second one signs itself.
cd "$work"
test_authority trusted
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
  -keyout self-signed.key -out self-signed.crt 2> /dev/null

# random_files SIZE FILE...: SIZE random bytes in each FILE, and each one's CRC-32 on a
# line of its own; one process for them all, since one a file costs more than the
# transfers on a busy machine.
random_files() {
  /usr/bin/python3 - "$@" << 'PY'
import os, sys, zlib
size = int(sys.argv[1])
for path in sys.argv[2:]:
    data = os.urandom(size)
    with open(path, "wb") as f:
        f.write(data)
    print(zlib.crc32(data))
PY
}

mkdir -p remote/quorv install
manifest='<document><update version="1"><mirrors><m url="%s/"/></mirrors><files>'
paks=(pak0.pk3 pak1.pk3 pak2.pk3)
mapfile -t crcs < <(random_files 30000 "${paks[@]/#/remote/}")
for i in "${!paks[@]}"; do
  manifest+="<f name=\"${paks[$i]}\" crc=\"${crcs[$i]}\"/>"
done
manifest+='</files></update></document>\n'
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

# start_process NAME SCRIPT ARG...: a server of tests/servers; its port in port_NAME.
# Started from this shell, so that its process id is kept here and it dies with this shell.
start_process() {
  local name=$1 script=$2
  shift 2
  setpriv --pdeathsig TERM /usr/bin/python3 -u "$root/tests/servers/$script" "$@" \
    > "$work/$name.port" 2> "$work/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q PORT "$work/$name.port" && break
    kill -0 "${pids[-1]}" 2> /dev/null || break
    sleep 0.1
  done
  grep -q PORT "$work/$name.port" || { echo "FAIL: ProFTPD ($name) did not start within 10 s"; cat "$work/$name.err"; exit 1; }
  printf -v "port_${name//-/_}" '%s' "$(awk '{print $2}' "$work/$name.port")"
}
# start_server NAME [OPTION...]: ProFTPD over remote/ with the test's account.
start_server() {
  local name=$1
  shift
  start_process "$name" proftpd_server.py "$work/remote" quorv "$password" "$@"
}
start_server trusted --tls trusted.crt trusted.key --tls-required
start_server self-signed --tls self-signed.crt self-signed.key --tls-required
start_server plain
for port in "$port_trusted" "$port_self_signed" "$port_plain"; do
  # shellcheck disable=SC2059 # the manifest is the format
  printf "$manifest" "ftp://quorv:$password@127.0.0.1:$port" > "remote/quorv/filelist-$port.xml"
done

# in_namespace COMMAND...: runs COMMAND where the test authority is trusted.
in_namespace() {
  unshare -m -- sh -c 'mount --bind "$0" '"$store"' && exec "$@"' "$work/bundle.crt" "$@"
}

# Row: name, server's port, where it runs, lines that name the certificate.
rows=(
  "trusted $port_trusted namespace 0"
  "outside $port_trusted machine 1"
  "self-signed $port_self_signed namespace 1"
  "plain $port_plain namespace 0"
)
unverified="127.0.0.1:[0-9]*'s certificate cannot be verified (.*); the connection is encrypted but not authenticated\.$"
cd install
for row in "${rows[@]}"; do
  read -r name port where lines <<< "$row"
  rm -f ./*.pk3
  runner=()
  [ "$where" = namespace ] && runner=(in_namespace)
  QUORV_MANIFEST_URL="ftp://quorv:$password@127.0.0.1:$port/quorv/filelist-$port.xml" \
    "${runner[@]}" "$program" --update > /dev/null 2> "$work/err"
  status=$?
  [ "$status" -eq 0 ] || { fail "$name: exit status $status"; cat "$work/err"; }
  for file in pak0.pk3 pak1.pk3 pak2.pk3; do
    cmp -s "$file" "$work/remote/$file" || fail "$name: $file not installed"
  done
  said=$(grep -c "$unverified" "$work/err")
  [ "$said" -eq "$lines" ] || { fail "$name: $said lines on the certificate, not $lines"; cat "$work/err"; }
  grep -v "$unverified" "$work/err" | grep -qi "certificate" && { fail "$name: another line on the certificate"; cat "$work/err"; }
done

# Sixteen files of 64 KiB, eight at once (two rounds): libcurl keeps one TLS session a
# server, so a data connection may come with another control connection's, which
# ProFTPD closes.
start_server reuse --tls "$work/trusted.crt" "$work/trusted.key"
many='<document><update version="1"><mirrors><m url="%s/"/></mirrors><files>'
many_files=()
for i in $(seq 16); do many_files+=("$work/remote/many$i.bin"); done
mapfile -t crcs < <(random_files 65536 "${many_files[@]}")
for i in $(seq 16); do
  many+="<f name=\"many$i.bin\" crc=\"${crcs[$((i - 1))]}\" size=\"65536\"/>"
done
# shellcheck disable=SC2059 # the manifest is the format
printf "$many</files></update></document>\n" "ftp://quorv:$password@127.0.0.1:$port_reuse" > "$work/remote/quorv/many.xml"
rm -f ./*.pk3
QUORV_MANIFEST_URL="ftp://quorv:$password@127.0.0.1:$port_reuse/quorv/many.xml" \
  in_namespace "$program" --update > /dev/null 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { fail "many at once: exit status $status"; grep -v "^Downloading" "$work/err"; }
for i in $(seq 16); do
  cmp -s "many$i.bin" "$work/remote/many$i.bin" || fail "many at once: many$i.bin not installed"
done
rm -f many*.bin "$work"/remote/many*.bin

# An HTTPS manifest redirected to HTTPS is followed; to plain HTTP it is refused, and
# the plain server is never asked, also where its URL has the one slash libcurl takes.
start_process https http_mirror.py "$work/remote" "$work/https.log" --tls "$work/trusted.crt" "$work/trusted.key"
start_process http http_mirror.py "$work/remote" "$work/http.log"
quoted() { /usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
manifest_path="files/quorv/filelist-$port_plain.xml"
for row in "to https|https://127.0.0.1:$port_https/$manifest_path|0|https://" \
  "to http|http://127.0.0.1:$port_http/$manifest_path|2|https://" \
  "to http, from https:/|http://127.0.0.1:$port_http/$manifest_path|2|https:/"; do
  IFS='|' read -r name target wanted scheme <<< "$row"
  rm -f ./*.pk3
  QUORV_MANIFEST_URL="${scheme}127.0.0.1:$port_https/redirect-to/$(quoted "$target")" \
    in_namespace "$program" --update > /dev/null 2> "$work/err"
  status=$?
  [ "$status" -eq "$wanted" ] || { fail "redirect $name: exit status $status, not $wanted"; cat "$work/err"; }
  if [ "$wanted" -ne 0 ] && ! grep -q "redirected to http://127.0.0.1:$port_http, without TLS" "$work/err"; then
    fail "redirect $name: no line says why"; cat "$work/err"
  fi
done
[ ! -s "$work/http.log" ] || fail "redirect to http: the plain server was asked"

[ "$(sha256sum < "$store")" = "$store_before" ] || fail "the system's certificate store changed"
[ "$failures" -eq 0 ] && echo "FTP TLS test passed"
exit "$failures"
