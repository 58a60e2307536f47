#!/usr/bin/env bash
# Makes the download for Windows players, QuorvUpdater-VERSION-win64.zip: the program
# (stripped, and signed with Authenticode when a certificate is given), a short text
# for players, and the license texts of every library linked into the program, which
# their licenses ask to go with it.
# Usage: package-windows.sh PROGRAM VERSION SOURCES_DIR OUTPUT_DIR
# Signing: QUORV_SIGN_CERT (the certificate chain, PEM) and QUORV_SIGN_KEY (its
# private key, PEM); QUORV_SIGN_PASS_FILE names a file holding the key's pass phrase.
set -euo pipefail
program=$(realpath "${1:?usage: package-windows.sh PROGRAM VERSION SOURCES_DIR OUTPUT_DIR}")
version=${2:?usage: package-windows.sh PROGRAM VERSION SOURCES_DIR OUTPUT_DIR}
sources=$(realpath "${3:?usage: package-windows.sh PROGRAM VERSION SOURCES_DIR OUTPUT_DIR}")
output=$(realpath -m "${4:?usage: package-windows.sh PROGRAM VERSION SOURCES_DIR OUTPUT_DIR}")
root=$(cd "$(dirname "$0")/.." && pwd)
name=QuorvUpdater-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/licenses" "$output"

x86_64-w64-mingw32-strip -o "$stage/$name/QuorvUpdater.exe" "$program"
# The program must stand alone: no DLL beside it but the system's.
imports=$(x86_64-w64-mingw32-objdump -p "$stage/$name/QuorvUpdater.exe" | grep "DLL Name:")
if grep -qi "zlib1.dll" <<< "$imports"; then
  echo "package-windows: the program needs zlib1.dll; it must link zlib statically" >&2
  exit 1
fi

if [ -n "${QUORV_SIGN_CERT:-}" ] && [ -n "${QUORV_SIGN_KEY:-}" ]; then
  pass=()
  [ -n "${QUORV_SIGN_PASS_FILE:-}" ] && pass=(-readpass "$QUORV_SIGN_PASS_FILE")
  osslsigncode sign -certs "$QUORV_SIGN_CERT" -key "$QUORV_SIGN_KEY" ${pass[@]+"${pass[@]}"} -h sha256 \
    -n "Quorv Updater" -in "$stage/$name/QuorvUpdater.exe" -out "$stage/signed.exe" > /dev/null
  mv "$stage/signed.exe" "$stage/$name/QuorvUpdater.exe"
  echo "The program is signed with $QUORV_SIGN_CERT."
else
  echo "The program is NOT signed: set QUORV_SIGN_CERT and QUORV_SIGN_KEY to sign it."
fi

cp "$root/packaging/README-players.txt" "$stage/$name/README.txt"
# The program's own license, the cross-compiler's runtimes', and that of every library the
# build says it built in (third-party-libraries.txt beside the program), from the
# archives it was built from or Debian's packages of the headers and of zlib.
licenses=$stage/$name/licenses
cp "$root/LICENSE" "$licenses/QuorvUpdater.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/gcc-runtime.txt"
libraries=$(dirname "$program")/third-party-libraries.txt
[ -s "$libraries" ] || { echo "package-windows: the build wrote no $libraries" >&2; exit 1; }
while read -r library kind _; do
  [ "$kind" = BUILT_IN ] || continue
  text=$licenses/$library.txt
  case "$library" in
    curl) tar xzf "$sources/curl-8.21.0.tar.gz" -O curl-8.21.0/COPYING > "$text" ;;
    curlpp) tar xzf "$sources/curlpp-0.8.1.tar.gz" -O curlpp-0.8.1/doc/LICENSE > "$text" ;;
    libsodium) tar xzf "$sources/libsodium-1.0.18-cve-fixed.tar.gz" -O libsodium-1.0.18-cve-fixed/LICENSE > "$text" ;;
    # TinyXML keeps its license at the top of each source file.
    tinyxml) tar xzf "$sources/tinyxml-2.6.2-cve-fixed.tar.gz" -O tinyxml-2.6.2/tinyxml.h | sed -n '1,/\*\//p' > "$text" ;;
    zlib) cp /usr/share/doc/libz-mingw-w64/copyright "$text" ;;
    xxhash) cp /usr/share/doc/libxxhash-dev/copyright "$text" ;;
    cli11) cp /usr/share/doc/libcli11-dev/copyright "$text" ;;
    *) echo "package-windows: $library is built into the program, and this script knows no license text for it" >&2
       exit 1 ;;
  esac
done < "$libraries"
for text in "$licenses"/*.txt; do
  [ -s "$text" ] || { echo "package-windows: $(basename "$text") is empty" >&2; exit 1; }
done

rm -f "$output/$name.zip"
(cd "$stage" && zip -qr -X "$output/$name.zip" "$name")
echo "$output/$name.zip: program $(stat -c %s "$stage/$name/QuorvUpdater.exe") bytes (stripped), zip $(stat -c %s "$output/$name.zip") bytes"
