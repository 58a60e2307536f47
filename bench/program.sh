#!/usr/bin/env bash
# The whole program: QuorvUpdater --update fetching a 1 GiB file from a loopback HTTP
# mirror (manifest over local FTP) against curl -o fetching the same file, with the
# peak resident memory of both. Goal: time <= 1.05 x curl's, memory < 48 MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
cmake --build "$build" --target QuorvUpdater >/dev/null
program=$(realpath "$build/QuorvUpdater")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-bench-XXXXXX")
mkdir -p "$work/logs" "$work/install" "$work/curl" "$work/remote/quorv"
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source demo/servers.sh
start_servers "$work/remote" "$work/logs"
head -c 1073741824 /dev/urandom > "$work/remote/big.bin"
crc=$(/usr/bin/python3 -c "
import zlib,sys
c=0
f=open(sys.argv[1],'rb')
while b:=f.read(1<<20): c=zlib.crc32(b,c)
print(c)" "$work/remote/big.bin")
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="big.bin" crc="%s"/></files></update></document>\n' \
  "$DEMO_LIVE_MIRROR" "$crc" > "$work/remote/quorv/filelist.xml"
read -r ours mem_ours < <(cd "$work/install" && /usr/bin/python3 "$root/bench/measure.py" "$program" --update)
cmp -s "$work/install/big.bin" "$work/remote/big.bin" || { echo "download differs"; exit 1; }
read -r theirs mem_curl < <(cd "$work/curl" && /usr/bin/python3 "$root/bench/measure.py" curl -s -o big.bin "${DEMO_LIVE_MIRROR}big.bin")
printf 'QuorvUpdater --update 1 GiB: %.3fs, curl -o %.3fs, ratio %.3f (goal <= 1.05); peak memory %d KiB vs curl %d KiB (goal < 48 MiB)\n' \
  "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" "$mem_ours" "$mem_curl"
