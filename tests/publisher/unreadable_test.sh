#!/usr/bin/env bash
# make over a release with a file it cannot read, among enough files to be read on
# several threads: refused with that file's name, and the good manifest it would have
# replaced stays as it was, with no temporary file beside it. The file is unreadable
# to a user without rights over it: make runs in a user namespace of its own
# (unshare -U), where even root is such a user; the machine is not changed. An output
# that names a folder is refused as well, the folder left as it was.
# Usage: unreadable_test.sh QUORVMANIFEST
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-unreadable-XXXXXX")
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
unshare -U true 2> /dev/null || { echo "SKIP: no user namespace (unshare -U) here"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

release=$work/release
mkdir -p "$release/quorv/maps" "$work/out"
for i in $(seq -w 1 200); do head -c $((10#$i * 37)) /dev/urandom > "$release/quorv/maps/m$i.bsp"; done
"$tool" make "$release" --version 1 --mirror http://mirror.example/ -o "$work/out/filelist.xml" 2> "$work/make.err" \
  || { fail "make of the good release"; cat "$work/make.err"; }
cp "$work/out/filelist.xml" "$work/good.xml"

# Two unreadable files: the first in the manifest's order is named. The rest is open
# to that user, and the manifest's folder writable, so only the refusal keeps it.
chmod -R a+rX "$work"; chmod 777 "$work/out"
chmod 000 "$release/quorv/maps/m150.bsp" "$release/quorv/maps/m042.bsp"
unshare -U "$tool" make "$release" --version 2 --mirror http://mirror.example/ -o "$work/out/filelist.xml" \
  2> "$work/bad.err"
status=$?
[ "$status" -eq 1 ] || fail "make over an unreadable file: exit status $status, not 1"
[ "$(cat "$work/bad.err")" = "QuorvManifest: quorv/maps/m042.bsp: cannot be read" ] \
  || { fail "make over an unreadable file: not the one line naming it"; cat "$work/bad.err"; }
cmp -s "$work/good.xml" "$work/out/filelist.xml" || fail "the good manifest was replaced"
[ "$(ls -A "$work/out")" = filelist.xml ] || { fail "something was left beside the manifest"; ls -A "$work/out"; }

# -o naming a folder: the system's words, and the folder as it was.
chmod -R u+rwX "$release"
mkdir -p "$work/folder.xml/inside"
"$tool" make "$release" --version 2 --mirror http://mirror.example/ -o "$work/folder.xml" 2> "$work/folder.err"
status=$?
[ "$status" -eq 1 ] || fail "make -o a folder: exit status $status, not 1"
grep -qx "QuorvManifest: Cannot write $work/folder.xml: Is a directory" "$work/folder.err" \
  || { fail "make -o a folder: no clear message"; cat "$work/folder.err"; }
[ "$(ls -A "$work/folder.xml")" = inside ] || { fail "make -o a folder: the folder changed"; ls -A "$work/folder.xml"; }

[ "$failures" -eq 0 ] && echo "unreadable file test passed"
exit "$failures"
