#!/usr/bin/env bash
# A signed release end to end against the real servers: make --sign writes a sha256
# on every file and the manifest's signature, and the updater built with the public
# key installs the release; a manifest changed by one byte, one without its signature
# and one signed by another key each end the run with status 2 and leave the
# installation byte for byte as it was; an updater built without a key installs the
# signed release as before; a file forged to its CRC-32 is refused by the updater and
# reported by check; --check over a signed installation writes nothing of it, its
# state and record included; keygen never replaces a key, make never publishes one and says
# when a signature beside it no longer fits.
# Usage: signed_test.sh QUORVMANIFEST SIGNED_UPDATER UNSIGNED_UPDATER KEY_DIR
# With QUORV_RUNNER=wine the updaters are the Windows programs. The lock file that a
# Windows run keeps in the folder (.quorv-lock) is the updater's own, not the release's.
set -uo pipefail
runner=${QUORV_RUNNER:-}
tool=$(realpath "$1")
signed=$(realpath "$2")
unsigned=$(realpath "$3")
keys=$(realpath "$4")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-signed-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs"
manifests=${QUORV_MANIFEST_URL%filelist.xml}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

release=$work/release
mkdir -p "$release/maps" "$work/remote/quorv"
head -c 70000 /dev/urandom > "$release/pak0.pk3"
head -c 3000 /dev/urandom > "$release/maps/glacier.bsp"
cp -r "$release" "$work/remote/tree"
mirror=${DEMO_LIVE_MIRROR}tree/

[ "$(stat -c %a "$keys/quorv.key")" = 600 ] || fail "keygen: the secret key is readable by others"
before=$(cat "$keys/quorv.key")
"$tool" keygen "$keys" > /dev/null 2> "$work/err" && fail "keygen replaced an existing key"
grep -q "exists already" "$work/err" || { fail "keygen: no reason given"; cat "$work/err"; }
[ "$(cat "$keys/quorv.key")" = "$before" ] || fail "keygen changed the existing key"
"$tool" keygen "$work/stranger" > /dev/null 2>&1 || fail "keygen into a new folder"

"$tool" make "$release" --version 2 --mirror "$mirror" --sign "$keys/quorv.key" \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/err" || { fail "make --sign"; cat "$work/err"; }
[ "$(grep -c 'sha256="[0-9a-f]\{64\}"' "$work/remote/quorv/filelist.xml")" -eq 2 ] \
  || fail "make --sign: not every file has a sha256"
[ -s "$work/remote/quorv/filelist.xml.sig" ] || fail "make --sign: no signature beside the manifest"

# run UPDATER MANIFEST INTO: one update run; its status is the function's.
run() {
  (cd "$3" && QUORV_MANIFEST_URL="$manifests$2" $runner "$1" --update > /dev/null 2> "$work/err")
}

mkdir "$work/fresh"
run "$signed" filelist.xml "$work/fresh" || { fail "the signed release was not installed"; cat "$work/err"; }
diff -r -x .quorv-lock -x .quorv-state -x .quorv-release "$release" "$work/fresh" > /dev/null || fail "the signed install differs from the release"
mkdir "$work/old-client"
run "$unsigned" filelist.xml "$work/old-client" || fail "an updater without a key refused the signed release"
diff -r -x .quorv-lock -x .quorv-release "$release" "$work/old-client" > /dev/null || fail "the unsigned install differs from the release"

# The refused manifests: one byte changed, no signature, another key's signature.
sed 's/version="2"/version="3"/' "$work/remote/quorv/filelist.xml" > "$work/remote/quorv/changed.xml"
cp "$work/remote/quorv/filelist.xml.sig" "$work/remote/quorv/changed.xml.sig"
cp "$work/remote/quorv/filelist.xml" "$work/remote/quorv/nosig.xml"
"$tool" make "$release" --version 2 --mirror "$mirror" --sign "$work/stranger/quorv.key" \
  -o "$work/remote/quorv/stranger.xml" 2> /dev/null || fail "make --sign with the other key"
cmp -s "$work/remote/quorv/stranger.xml" "$work/remote/quorv/filelist.xml" || fail "the same release gave other bytes"
for name in changed nosig stranger; do
  install=$work/install-$name
  mkdir -p "$install/maps"
  printf 'old pak' > "$install/pak0.pk3"
  cp -a "$install" "$work/before-$name"
  run "$signed" "$name.xml" "$install"
  status=$?
  [ "$status" -eq 2 ] || fail "$name: exit status $status, not 2"
  grep -q "The manifest's signature" "$work/err" || { fail "$name: no line about the signature"; cat "$work/err"; }
  diff -r -x .quorv-lock "$work/before-$name" "$install" > /dev/null || fail "$name: the installation changed"
done

# check verifies the signature beside a manifest with the public key: exit 1 unless valid.
for case in "filelist:0:Signature: valid." "changed:1:Signature: not the key's" "stranger:1:Signature: not the key's" \
            "nosig:1:Signature: missing"; do
  name=${case%%:*}; rest=${case#*:}; wanted=${rest%%:*}; line=${rest#*:}
  [ "$name" = nosig ] && rm -f "$work/remote/quorv/nosig.xml.sig"
  "$tool" check "$work/remote/quorv/$name.xml" --key "$keys/quorv.pub" > "$work/check.out" 2>&1
  status=$?
  [ "$status" -eq "$wanted" ] || { fail "check --key of $name: exit status $status, not $wanted"; cat "$work/check.out"; }
  grep -qF "$line" "$work/check.out" || { fail "check --key of $name: no line '$line'"; cat "$work/check.out"; }
done
"$tool" check "$work/remote/quorv/filelist.xml" > "$work/check.out" 2>&1 || fail "check without a key failed"
grep -q "was not checked (give --key" "$work/check.out" || { fail "check without a key: no word on the signature"; cat "$work/check.out"; }
(cd "$work" && "$tool" check "${manifests}filelist.xml" --key "$keys/quorv.pub" > "$work/check.out" 2>&1) \
  || { fail "check --key of the manifest URL failed"; cat "$work/check.out"; }
[ -e "$work/.quorv-state" ] && fail "check --key wrote an installation's state where it ran"
"$tool" check "${manifests}changed.xml" --key "$keys/quorv.pub" > "$work/check.out" 2>&1
[ $? -eq 1 ] || { fail "check --key of a changed manifest's URL: not exit 1"; cat "$work/check.out"; }

# A mirror that serves a copy forged to the right CRC-32 and size, first in the list.
mkdir -p "$work/remote/forged/maps"
cp "$release/maps/glacier.bsp" "$work/remote/forged/maps/"
/usr/bin/python3 - "$release/pak0.pk3" "$work/remote/forged/pak0.pk3" <<'EOF'
import sys, zlib
real = open(sys.argv[1], "rb").read()
table = []
for i in range(256):
    v = i
    for _ in range(8):
        v = (v >> 1) ^ 0xEDB88320 if v & 1 else v >> 1
    table.append(v)
index_of_top = {t >> 24: i for i, t in enumerate(table)}
# Other bytes, then four that lead the register to the real file's CRC.
prefix = bytes(b ^ 0x5A for b in real[:-4])
wanted, indexes = zlib.crc32(real) ^ 0xFFFFFFFF, []
for _ in range(4):
    indexes.insert(0, index_of_top[wanted >> 24])
    wanted = ((wanted ^ table[indexes[0]]) << 8) & 0xFFFFFFFF
reg, tail = zlib.crc32(prefix) ^ 0xFFFFFFFF, bytearray()
for i in indexes:
    tail.append((reg ^ i) & 0xFF)
    reg = (reg >> 8) ^ table[i]
forged = prefix + bytes(tail)
assert zlib.crc32(forged) == zlib.crc32(real) and len(forged) == len(real)
open(sys.argv[2], "wb").write(forged)
EOF
"$tool" make "$release" --version 2 --mirror "${DEMO_LIVE_MIRROR}forged/" --mirror "$mirror" \
  --sign "$keys/quorv.key" -o "$work/remote/quorv/forged.xml" 2> /dev/null || fail "make --sign, forged mirror"
mkdir "$work/install-forged"
run "$signed" forged.xml "$work/install-forged" || { fail "forged mirror: the run failed"; cat "$work/err"; }
grep -q "pak0.pk3 failed its check: SHA-256" "$work/err" || { fail "forged mirror: no SHA-256 line"; cat "$work/err"; }
diff -r -x .quorv-lock -x .quorv-state -x .quorv-release "$release" "$work/install-forged" > /dev/null || fail "forged mirror: the forged copy was installed"
"$tool" check "$work/remote/quorv/forged.xml" > "$work/check.out" && fail "check passed a forged file"
grep -q "wrong: pak0.pk3" "$work/check.out" || { fail "check: the forged file is not wrong"; cat "$work/check.out"; }

# Signed releases move forward: each signed make numbers its release one past the one
# it replaces, and an updater that took release 2 refuses release 1, validly signed.
grep -q 'sequence="1"' "$work/remote/quorv/filelist.xml" || fail "make --sign: the first release is not sequence 1"
cp "$work/remote/quorv/filelist.xml" "$work/remote/quorv/v1.xml"
cp "$work/remote/quorv/filelist.xml.sig" "$work/remote/quorv/v1.xml.sig"
"$tool" make "$release" --version 2.1 --mirror "$mirror" --sign "$keys/quorv.key" --expires 30 \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/err" || { fail "make --sign, second release"; cat "$work/err"; }
grep -q 'sequence="2"' "$work/remote/quorv/filelist.xml" || fail "make --sign: the second release is not sequence 2"
grep -q 'expires="[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]\{8\}Z"' "$work/remote/quorv/filelist.xml" \
  || fail "make --expires: no expiry written"
grep -q "release sequence 2, valid until" "$work/err" || { fail "make: no word on the sequence"; cat "$work/err"; }
# --check over a folder that took release 1 (its state and record files beside the
# release's), against release 2: with the files current (status 0) and with one of them
# changed (status 3), it leaves the folder as it was, byte for byte and every time stamp.
snapshot() { (cd "$1" && find . -printf '%P %y %s %m %T@\n' | sort); }
for case in "current|0" "due|3"; do
  name=${case%%|*}; wanted=${case#*|}
  install=$work/check-$name
  cp -a "$work/fresh" "$install"
  [ "$name" = due ] && printf 'old pak' > "$install/pak0.pk3"
  [ -s "$install/.quorv-state" ] && [ -s "$install/.quorv-release" ] || fail "check $name: no state or record to keep"
  cp -a "$install" "$install.before"
  snapshot "$install" > "$work/check-$name.listing"
  (cd "$install" && QUORV_MANIFEST_URL="${manifests}filelist.xml" $runner "$signed" --check > /dev/null 2> "$work/err")
  status=$?
  [ "$status" -eq "$wanted" ] || { fail "check $name: exit status $status, not $wanted"; cat "$work/err"; }
  diff -r "$install.before" "$install" > /dev/null || fail "check $name: the folder's files changed"
  snapshot "$install" | cmp -s - "$work/check-$name.listing" || fail "check $name: a file of the folder was written"
done
run "$signed" filelist.xml "$work/fresh" || { fail "release 2 was not taken"; cat "$work/err"; }
cp -a "$work/fresh" "$work/before-replay"
run "$signed" v1.xml "$work/fresh"
status=$?
[ "$status" -eq 2 ] || fail "replayed release 1: exit status $status, not 2"
grep -q "older release (sequence 1) than one installed here (2)" "$work/err" || { fail "replay: no line"; cat "$work/err"; }
diff -r -x .quorv-lock "$work/before-replay" "$work/fresh" > /dev/null || fail "replay: the installation changed"
"$tool" make "$release" --version 2 --mirror "$mirror" --expires 3 -o "$work/unsigned.xml" 2> "$work/err"
[ $? -eq 64 ] || fail "make --expires without --sign was not refused as a command line"

# A state that cannot be read refuses every signed manifest with the way out, status 2
# and the installation as it was; one that cannot be written is said, and the run is
# not clean (status 1) though its files were installed.
for case in "garbage|garbage" "negative|sequence -1" "hex|sequence 0x10" "past 2^64|sequence 18446744073709551616" \
            "folder|"; do
  name=${case%%|*}; state=${case#*|}
  install=$work/state-${name// /-}
  mkdir -p "$install"
  if [ -n "$state" ]; then printf '%s\n' "$state" > "$install/.quorv-state"; else mkdir "$install/.quorv-state"; fi
  cp -a "$install" "$install.before"
  run "$signed" v1.xml "$install"
  status=$?
  [ "$status" -eq 2 ] || fail "state $name: exit status $status, not 2"
  grep -q "cannot be used (.*To recover, delete .quorv-state and update again" "$work/err" \
    || { fail "state $name: no line that says how to recover"; cat "$work/err"; }
  diff -r -x .quorv-lock "$install.before" "$install" > /dev/null || fail "state $name: the installation changed"
done
install=$work/state-unwritable
mkdir -p "$install/..quorv-state.quorv-part"
: > "$install/..quorv-state.quorv-part/in the way"
run "$signed" filelist.xml "$install"
status=$?
[ "$status" -eq 1 ] || { fail "unwritable state: exit status $status, not 1"; cat "$work/err"; }
grep -q "^Cannot write .quorv-state: " "$work/err" || { fail "unwritable state: not said"; cat "$work/err"; }
[ "$(tail -1 "$work/err" | tr -d '\r')" = "The update did not finish cleanly: .quorv-state could not be written, so the next run cannot tell this release from an older one replayed." ] \
  || { fail "unwritable state: the last line does not say the run was not clean"; cat "$work/err"; }
grep -q "Your files are now up to date" "$work/err" && fail "unwritable state: said to be up to date"
diff -r -x .quorv-lock -x ..quorv-state.quorv-part -x .quorv-release "$release" "$install" > /dev/null || fail "unwritable state: the release was not installed"

# The sequence after 2^64 - 1 cannot be numbered: make says so, and writes nothing.
for case in "18446744073709551615|the last there is" "0x10|which is not a number"; do
  previous=${case%%|*}; pattern=${case#*|}
  printf '<document><update version="1" sequence="%s"><mirrors/><files/></update></document>\n' "$previous" > "$work/ended.xml"
  cp "$work/ended.xml" "$work/ended.before"
  "$tool" make "$release" --version 2 --mirror "$mirror" --sign "$keys/quorv.key" -o "$work/ended.xml" 2> "$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "make --sign over sequence $previous: exit status $status, not 1"
  grep -qF -- "$pattern" "$work/err" || { fail "make --sign over sequence $previous: no '$pattern'"; cat "$work/err"; }
  cmp -s "$work/ended.xml" "$work/ended.before" || fail "make --sign over sequence $previous: the manifest changed"
  [ -e "$work/ended.xml.sig" ] && fail "make --sign over sequence $previous: a signature was written"
done

# An unsigned manifest over a signed one: the old signature no longer fits, and make says so.
"$tool" make "$release" --version 3 --mirror "$mirror" -o "$work/remote/quorv/filelist.xml" 2> "$work/err"
grep -q "filelist.xml.sig is from an earlier manifest" "$work/err" || { fail "make: no word on the stale signature"; cat "$work/err"; }

# The secret key inside the release would be published with it.
cp "$keys/quorv.key" "$release/quorv.key"
"$tool" make "$release" --version 2 --mirror "$mirror" --sign "$release/quorv.key" -o "$work/leak.xml" 2> "$work/err" \
  && fail "make published the secret key"
grep -q "secret key would be published" "$work/err" || { fail "make: no reason for refusing"; cat "$work/err"; }
[ -e "$work/leak.xml" ] && fail "make wrote a manifest that lists the secret key"
# A copy under another name, signed or not, is known by its content.
rm "$release/quorv.key"
cp "$keys/quorv.key" "$release/maps/notes.txt"
for sign in "" "--sign $keys/quorv.key"; do
  "$tool" make "$release" --version 2 --mirror "$mirror" $sign -o "$work/leak.xml" 2> "$work/err" \
    && fail "make ${sign:-unsigned} published a copy of the secret key"
  grep -q "maps/notes.txt is a secret signing key" "$work/err" || { fail "make ${sign:-unsigned}: the copy is not named"; cat "$work/err"; }
  [ -e "$work/leak.xml" ] && fail "make ${sign:-unsigned} wrote a manifest that lists a copy of the secret key"
done
cp "$keys/quorv.pub" "$release/maps/notes.txt" # the public half may be published
"$tool" make "$release" --version 2 --mirror "$mirror" -o "$work/pub.xml" 2> "$work/err" || { fail "make refused the public key"; cat "$work/err"; }
rm "$release/maps/notes.txt"

[ "$failures" -eq 0 ] && echo "signed release test passed"
exit "$failures"
