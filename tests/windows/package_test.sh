#!/usr/bin/env bash
# The players' download: the zip holds the stripped program, the players' text and
# every library's license text; with a certificate (a throwaway one made here) the
# program in it carries an Authenticode signature that osslsigncode verifies, and
# without one the script says the program is unsigned.
# Usage: package_test.sh PROGRAM VERSION SOURCES_DIR
set -uo pipefail
program=$(realpath "$1")
version=$2
sources=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
name=QuorvUpdater-$version-win64

# Unsigned: said so, and the zip is whole.
env -u QUORV_SIGN_CERT -u QUORV_SIGN_KEY bash "$root/scripts/package-windows.sh" "$program" "$version" "$sources" \
  "$work/unsigned" > "$work/unsigned.out" 2>&1 || { fail "packaging without a certificate"; cat "$work/unsigned.out"; }
grep -q "NOT signed" "$work/unsigned.out" || fail "no word that the program is unsigned"
(cd "$work" && unzip -q "unsigned/$name.zip" -d unsigned-zip) || fail "the zip does not open"
# Every library the build says it built in (its own list), besides the program's and
# the runtimes' licenses.
libraries=$(dirname "$program")/third-party-libraries.txt
built_in=$(awk '$2 == "BUILT_IN" { printf "licenses/%s.txt ", $1 }' "$libraries" 2>/dev/null)
[ -n "$built_in" ] || fail "the build's list names no library built into the program ($libraries)"
for file in QuorvUpdater.exe README.txt licenses/QuorvUpdater.txt licenses/mingw-w64-runtime.txt licenses/gcc-runtime.txt \
  $built_in; do
  [ -s "$work/unsigned-zip/$name/$file" ] || fail "the zip lacks $file"
done
cmp -s "$root/LICENSE" "$work/unsigned-zip/$name/licenses/QuorvUpdater.txt" || fail "the zip's licenses/QuorvUpdater.txt is not LICENSE"
sections=$(x86_64-w64-mingw32-objdump -h "$work/unsigned-zip/$name/QuorvUpdater.exe")
grep -q "debug_info" <<< "$sections" && fail "the program is not stripped"
osslsigncode verify -in "$work/unsigned-zip/$name/QuorvUpdater.exe" > /dev/null 2>&1 && fail "an unsigned program verifies"

# Signed with a throwaway certificate, which verifies as the program's signer.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorv Test Publisher" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null || fail "openssl made no certificate"
QUORV_SIGN_CERT=$work/cert.pem QUORV_SIGN_KEY=$work/key.pem bash "$root/scripts/package-windows.sh" "$program" \
  "$version" "$sources" "$work/signed" > "$work/signed.out" 2>&1 || { fail "packaging with a certificate"; cat "$work/signed.out"; }
(cd "$work" && unzip -q "signed/$name.zip" -d signed-zip) || fail "the signed zip does not open"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed-zip/$name/QuorvUpdater.exe" > "$work/verify.out" 2>&1 \
  || { fail "the signature does not verify"; cat "$work/verify.out"; }
grep -q "Quorv Test Publisher" "$work/verify.out" || { fail "the signer is not the certificate's"; cat "$work/verify.out"; }

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed"; exit 1; }
echo "package test passed"
