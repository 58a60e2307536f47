#!/usr/bin/env bash
# A power cut in the middle of a signed release's install: run under the LostWrites
# interposer, every file renamed into place before it was flushed loses its bytes, as
# ext4 may leave it after a crash. The updater's own files (the release state, the
# release record, the record's key) are flushed before their rename: they come out
# whole, so the next run (after the "reboot") takes the release as it should: no
# recovery line, the files that lost their bytes fetched again, and the release
# record proven, so that a file the next release drops goes.
# Usage: power_cut_test.sh QUORVMANIFEST SIGNED_UPDATER KEY_DIR LOST_WRITES_LIBRARY
set -uo pipefail
tool=$(realpath "$1")
updater=$(realpath "$2")
keys=$(realpath "$3")
lost=$(realpath "$4")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-powercut-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs" "$work/remote/quorv" "$work/install"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs"
manifests=${QUORV_MANIFEST_URL%filelist.xml}
export XDG_CONFIG_HOME=$work/settings
# The sanitizer builds' runtime need not come first for the interposer to work.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# publish NAME VERSION FILES...: release NAME from those of $work/files, signed.
publish() {
  local name=$1 version=$2
  shift 2
  rm -rf "$work/release-$name"
  mkdir -p "$work/release-$name"
  for file in "$@"; do cp "$work/files/$file" "$work/release-$name/"; done
  cp -r "$work/release-$name" "$work/remote/$name"
  "$tool" make "$work/release-$name" --version "$version" --mirror "${DEMO_LIVE_MIRROR}$name/" \
    --sign "$keys/quorv.key" -o "$work/remote/quorv/$name.xml" 2> "$work/err" || { fail "make $name"; cat "$work/err"; }
}
# run NAME [PRELOAD]: one update run of release NAME; its status is the function's.
run() {
  (cd "$work/install" && QUORV_MANIFEST_URL="$manifests$1.xml" QUORV_LOST_WRITES_LOG="$work/lost" \
    env ${2:+LD_PRELOAD="$2"} "$updater" --update > /dev/null 2> "$work/err")
}

mkdir -p "$work/files"
head -c 70000 /dev/urandom > "$work/files/pak0.pk3"
head -c 3000 /dev/urandom > "$work/files/old.pk3"
publish r1 1 pak0.pk3 old.pk3

run r1 "$lost" || { fail "the run under the power cut failed"; cat "$work/err"; }
grep -q "^lost .*pak0.pk3" "$work/lost" || fail "the interposer cut no installed file: it is not in the run"
for own in .quorv-state .quorv-release; do
  [ -s "$work/install/$own" ] || fail "$own lost its bytes in the power cut"
done
grep -qx "sequence [0-9]*" "$work/install/.quorv-state" || fail "the release state holds no sequence"
[ "$(stat -c %s "$work/settings/quorv-updater/record-key" 2>/dev/null)" = 32 ] || fail "the record's key lost its bytes"

# After the "reboot": the same release again brings back what lost its bytes.
run r1 || { fail "the run after the power cut failed"; cat "$work/err"; }
grep -q "cannot be used" "$work/err" && { fail "a file of the updater's own was not usable after the power cut"; cat "$work/err"; }
for file in pak0.pk3 old.pk3; do
  cmp -s "$work/files/$file" "$work/install/$file" || fail "$file was not brought back after the power cut"
done
# The record survived as the updater's own: a release that drops old.pk3 removes it.
publish r2 2 pak0.pk3
run r2 || { fail "release 2 failed"; cat "$work/err"; }
[ -e "$work/install/old.pk3" ] && { fail "the file release 2 dropped stayed"; cat "$work/err"; }

[ "$failures" -eq 0 ] && echo "power cut: the updater's own files survived"
exit $((failures > 0))
