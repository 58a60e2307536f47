#!/usr/bin/env bash
# The Windows program follows the proxy of the user's Internet settings (the registry
# of its wine prefix, as Windows' settings write it) where no proxy variable is set:
# the manifest and the files come through squid, as its log shows, and a line says
# which proxy is used; a host on the settings' bypass list is reached directly; a
# proxy variable wins over the settings. Skipped (status 77) without squid.
# Usage: system_proxy_test.sh QUORVUPDATER_EXE
set -uo pipefail
program=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -x /usr/sbin/squid ] || { echo "skipped: no squid"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-system-proxy-XXXXXX")
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${SQUID_PID:-} 2>/dev/null; wine reg delete "$settings" /v DefaultConnectionSettings /f > /dev/null 2>&1; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$root/demo/servers.sh"
source "$root/tests/servers/squid.sh"
mkdir -p "$work/logs"
start_servers "$work/remote" "$work/logs" || exit 1
start_squid "$work" access-log || exit 1

# Windows' own form of the settings (what the Internet options write): a header of
# three words (its magic, a counter, the flags: 3 = a proxy, else direct), then the
# proxy and the bypass list, each as its length and its bytes, then no script.
settings_blob() { # PROXY BYPASS
  /usr/bin/python3 -c '
import struct, sys
proxy, bypass = (value.encode() for value in sys.argv[1:3])
blob = struct.pack("<III", 0x46, 1, 3) + struct.pack("<I", len(proxy)) + proxy + struct.pack("<I", len(bypass)) + bypass
print((blob + bytes(32)).hex())' "$1" "$2"
}
set_settings() { # PROXY BYPASS
  wine reg add "$settings" /v DefaultConnectionSettings /t REG_BINARY /d "$(settings_blob "$1" "$2")" /f > /dev/null 2>&1 \
    || fail "wine reg add refused the settings"
}

mkdir -p "$work/remote/quorv"
head -c 20000 /dev/urandom > "$work/remote/pak0.pk3"
crc=$(/usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/remote/pak0.pk3")
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="pak0.pk3" crc="%s" size="20000"/></files></update></document>\n' \
  "$DEMO_LIVE_MIRROR" "$crc" > "$work/remote/quorv/filelist.xml"
manifest_url=${DEMO_LIVE_MIRROR}quorv/filelist.xml

run() { # NAME [VARIABLE=VALUE...]: a fresh installation, updated; the squid log's lines of this run in $work/seen
  local name=$1; shift
  rm -rf "$work/install"; mkdir -p "$work/install"
  : > "$work/access.log"
  (cd "$work/install" && env -u ALL_PROXY -u all_proxy -u http_proxy -u HTTPS_PROXY -u https_proxy -u NO_PROXY -u no_proxy \
    QUORV_MANIFEST_URL="$manifest_url" "$@" wine "$program" --update > "$work/out" 2>&1)
  local status=$?
  [ "$status" -eq 0 ] || { fail "$name: exit status $status"; cat "$work/out"; }
  cmp -s "$work/install/pak0.pk3" "$work/remote/pak0.pk3" || fail "$name: pak0.pk3 is not the server's bytes"
  # squid writes its log line when a request ends; give it a moment.
  for _ in $(seq 20); do [ -s "$work/access.log" ] && break; sleep 0.1; done
  cp "$work/access.log" "$work/seen"
}

set_settings "127.0.0.1:$SQUID_PORT" ""
run "through the settings' proxy"
grep -q "/files/quorv/filelist.xml" "$work/seen" || { fail "the manifest did not come through squid"; cat "$work/seen"; }
grep -q "/files/pak0.pk3" "$work/seen" || { fail "the file did not come through squid"; cat "$work/seen"; }
grep -q "Using the proxy settings of the system, as no proxy variable is set: ALL_PROXY=http://127.0.0.1:$SQUID_PORT." \
  "$work/out" || { fail "no line names the settings' proxy"; cat "$work/out"; }

set_settings "127.0.0.1:$SQUID_PORT" "localhost;127.0.0.1"
run "a host on the bypass list"
[ ! -s "$work/seen" ] || { fail "a host on the bypass list went through squid"; cat "$work/seen"; }
grep -q "NO_PROXY=localhost,127.0.0.1" "$work/out" || { fail "no line names the bypass list"; cat "$work/out"; }

set_settings "127.0.0.1:$SQUID_PORT" ""
run "a proxy variable set" NO_PROXY=127.0.0.1
[ ! -s "$work/seen" ] || { fail "the settings won over a proxy variable"; cat "$work/seen"; }
! grep -q "proxy settings of the system" "$work/out" || { fail "the settings were taken over a proxy variable"; cat "$work/out"; }

[ "$failures" -eq 0 ] && echo "system proxy test passed"
exit "$failures"
