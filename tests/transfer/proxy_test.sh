#!/usr/bin/env bash
# FTP through an HTTP proxy (squid, through ALL_PROXY as libcurl takes it): the
# manifest and the files stay byte for byte what the server holds, also a text file
# that a proxy would fetch in ASCII mode and whose line ends it would change. Skipped
# (status 77) without squid.
# Usage: proxy_test.sh QUORVUPDATER
set -uo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x /usr/sbin/squid ] || { echo "skipped: no squid"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-proxy-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${SQUID_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
mkdir -p "$work/logs"
start_servers "$work/remote" "$work/logs" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$root/tests/servers/squid.sh"
start_squid "$work" || { echo "FAIL: squid did not start"; exit 1; }
port=$SQUID_PORT

# A text file by its name, with bare line feeds: ASCII mode would make them CR LF.
mkdir -p "$work/remote/quorv" "$work/install"
printf 'line one\nline two\n' > "$work/remote/readme.txt"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/readme.txt")
base=${QUORV_MANIFEST_URL%/quorv/filelist.xml}
printf '<document><update version="1"><mirrors><m url="%s/"/></mirrors><files><f name="readme.txt" crc="%s" size="%s"/></files></update></document>\n' \
  "$base" "$crc" "$(stat -c %s "$work/remote/readme.txt")" > "$work/remote/quorv/filelist.xml"
cd "$work/install"
ALL_PROXY="http://127.0.0.1:$port" "$program" --update > /dev/null 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { fail "through the proxy: exit status $status"; cat "$work/err"; }
cmp -s readme.txt "$work/remote/readme.txt" || fail "through the proxy: readme.txt is not the server's bytes"

# A leftover through the proxy: squid sends the REST and also skips that many bytes
# itself, so a continued file would come out shifted. It is fetched whole instead.
rm -f "$work/install/readme.txt"
head -c 300000 /dev/urandom > "$work/remote/pak.bin"
head -c 100000 "$work/remote/pak.bin" > "$work/install/.pak.bin.quorv-part"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/pak.bin")
printf '<document><update version="1"><mirrors><m url="%s/"/></mirrors><files><f name="pak.bin" crc="%s" size="300000"/></files></update></document>\n' \
  "$base" "$crc" > "$work/remote/quorv/filelist.xml"
ALL_PROXY="http://127.0.0.1:$port" "$program" --update > "$work/out" 2>&1
status=$?
[ "$status" -eq 0 ] || { fail "a leftover through the proxy: exit status $status"; cat "$work/out"; }
cmp -s pak.bin "$work/remote/pak.bin" || fail "a leftover through the proxy: pak.bin is not the server's bytes"
[ ! -e .pak.bin.quorv-part ] || fail "a leftover through the proxy: the leftover stayed"
! grep -q "remaining" "$work/out" || { fail "a leftover through the proxy: a continuation was tried"; cat "$work/out"; }

[ "$failures" -eq 0 ] && echo "proxy test passed"
exit "$failures"
