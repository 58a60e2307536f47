#!/usr/bin/env bash
# The console run's --list against real local servers: one line per file on standard
# output, its path, a tab and what happened (fetched whole, rebuilt as a delta from the
# old copy, taken from the old copy of a file the release moved, or failed with the
# reason that standard error gave), and no progress lines
# there; without --list standard output keeps its progress lines.
# Usage: console_list_test.sh QUORVUPDATER [QUORVMANIFEST]
# With QUORV_RUNNER=wine it runs the Windows program.
set -uo pipefail
program=$(realpath "$1")
tool=$(realpath "${2:-$(dirname "$program")/QuorvManifest}")
runner=${QUORV_RUNNER:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-list-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/demo/servers.sh"
mkdir -p "$work/logs" "$work/release" "$work/install" "$work/remote/quorv"
start_servers "$work/remote" "$work/logs" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# whole.bin is missing here, so it comes whole; big.bin's old copy differs in one
# block, so the map rebuilds it; gone.bin is on no mirror.
head -c 5000 /dev/urandom > "$work/release/whole.bin"
head -c $((256 * 1024)) /dev/urandom > "$work/release/big.bin"
cp "$work/release/big.bin" "$work/install/big.bin"
printf 'changed' | dd of="$work/install/big.bin" bs=1 seek=100000 conv=notrunc status=none
head -c 300 /dev/urandom > "$work/release/gone.bin"
printf 'old' > "$work/install/gone.bin"
"$tool" make "$work/release" --flat --release-version 1 --mirror "$DEMO_LIVE_MIRROR" --map-threshold 65536 \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
[ -e "$work/release/big.bin.quorv-map" ] || { echo "FAIL: no block map was made for big.bin"; exit 1; }
cp "$work/release/whole.bin" "$work/release/big.bin" "$work/release/big.bin.quorv-map" "$work/remote/"
cp -a "$work/install" "$work/fresh"

cd "$work/install"
$runner "$program" --update --list > "$work/out" 2> "$work/err"
status=$?
sed -i 's/\r$//' "$work/out" "$work/err" # a Windows program ends its lines with CR LF
[ "$status" -eq 1 ] || fail "--update --list: exit status $status, wanted 1 (gone.bin fails)"
cmp -s big.bin "$work/release/big.bin" || fail "big.bin was not updated"
cmp -s whole.bin "$work/release/whole.bin" || fail "whole.bin was not updated"
[ "$(cat gone.bin)" = old ] || fail "gone.bin's old copy was not kept"
printf 'big.bin\tdelta\nwhole.bin\tupdated\n' > "$work/wanted"
grep -v '^gone\.bin	' "$work/out" | sort | diff - "$work/wanted" > /dev/null \
  || { fail "the installed files' lines are not what happened:"; cat -A "$work/out"; }
failed=$(grep '^gone\.bin	' "$work/out")
[ "$(grep -c . "$work/out")" -eq 3 ] || { fail "standard output holds other lines than one per file:"; cat -A "$work/out"; }
[ "$(printf '%s' "$failed" | cut -f2)" = failed ] || fail "gone.bin's line is '$failed', not a failure"
reason=$(printf '%s' "$failed" | cut -f3-)
[ -n "$reason" ] || fail "gone.bin's failure gives no reason"
grep -qxF -- "$reason" "$work/err" || { fail "gone.bin's reason '$reason' is not what standard error said"; cat "$work/err"; }
grep -qxF "Unable to update gone.bin" "$work/err" || { fail "standard error lost its status lines"; cat "$work/err"; }

# Without --list, the same run's standard output is the progress and the summary.
cd "$work/fresh"
$runner "$program" --update > "$work/out" 2> "$work/err"
sed -i 's/\r$//' "$work/out"
grep -q "	" "$work/out" && { fail "a run without --list printed list lines"; cat -A "$work/out"; }
tail -1 "$work/out" | grep -qE "^2 files updated, .* in [0-9]+\.[0-9] s\.$" \
  || { fail "a run without --list: the last line of standard output is no closing summary"; cat "$work/out"; }

# A release that moves a file and drops two: --check --list foresees the file taken
# from its old copy, the dropped file removed and the one the player changed kept,
# touching nothing; the run then takes the file, listed with where from.
mkdir -p "$work/r1/maps" "$work/r2/pak" "$work/moved"
head -c 4000 /dev/urandom > "$work/r1/maps/pak.bin"
printf 'dropped\n' > "$work/r1/gone.pk3"
printf 'seta fov 90\n' > "$work/r1/player.cfg"
cp "$work/r1/maps/pak.bin" "$work/r2/pak/pak.bin"
printf 'stays\n' > "$work/r2/stays.txt"
mkdir -p "$work/remote/maps"
cp "$work/r1/maps/pak.bin" "$work/r1/gone.pk3" "$work/r1/player.cfg" "$work/remote/"
cp "$work/r1/maps/pak.bin" "$work/remote/maps/" # release 2's copy must come from the disk
cp "$work/r2/stays.txt" "$work/remote/"
publish() {
  "$tool" make "$work/$1" --release-version "$1" --mirror "$DEMO_LIVE_MIRROR" \
    -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
}
run_list() { # MODE WANTED_STATUS
  $runner "$program" "$1" --list > "$work/out" 2> "$work/err"
  local status=$?
  sed -i 's/\r$//' "$work/out" "$work/err"
  [ "$status" -eq "$2" ] || { fail "$1 --list: exit status $status, wanted $2"; cat "$work/err"; }
}
publish r1
cd "$work/moved"
run_list --update 0
printf 'seta fov 110\n' > player.cfg # the player's own change
publish r2
(cd "$work/moved" && find . -type f -exec sha256sum {} + | sort) > "$work/before"
run_list --check 3
(cd "$work/moved" && find . -type f -exec sha256sum {} + | sort) | diff "$work/before" - > /dev/null \
  || fail "--check --list changed the installation"
printf '%s\n' 'gone.pk3	removed' 'maps/pak.bin	removed' \
  'pak/pak.bin	taken	maps/pak.bin' 'player.cfg	kept	it changed since the updater installed it' \
  'stays.txt	outdated' > "$work/wanted"
sort "$work/out" | diff "$work/wanted" - > /dev/null \
  || { fail "--check --list does not foresee the run:"; cat -A "$work/out"; }
$runner "$program" --check > "$work/out" 2> "$work/err"
sed -i 's/\r$//' "$work/err"
for said in "Would take pak/pak.bin from maps/pak.bin" "Would remove gone.pk3: the release no longer has it." \
  "Would keep player.cfg, which the release no longer has: it changed since the updater installed it." \
  "2 files are outdated." "2 files the release no longer has would be removed."; do
  grep -qxF "$said" "$work/err" || { fail "--check does not say '$said'"; cat "$work/err"; }
done
run_list --update 0
printf 'pak/pak.bin\ttaken\tmaps/pak.bin\nstays.txt\tupdated\n' | diff - <(sort "$work/out") > /dev/null \
  || { fail "the moved file's line is not 'taken' with its old place:"; cat -A "$work/out"; }
[ ! -e gone.pk3 ] || fail "gone.pk3, which the release dropped, is still there"
[ "$(cat player.cfg)" = "seta fov 110" ] || fail "the player's changed player.cfg was not kept"
cmp -s pak/pak.bin "$work/r2/pak/pak.bin" || fail "pak/pak.bin was not put in place"
[ ! -e maps/pak.bin ] || fail "maps/pak.bin, which the release dropped, is still there"

# A script reads the list through a pipe as the run goes: held.bin waits on the mirror
# until the script has read the first line, so that line cannot be one written at the
# run's end.
mkdir -p "$work/r3" "$work/piped"
head -c 3000 /dev/urandom > "$work/r3/first.bin"
head -c 3000 /dev/urandom > "$work/r3/held.bin"
cp "$work/r3/first.bin" "$work/r3/held.bin" "$work/remote/"
touch "$work/remote/held.bin.held"
"$tool" make "$work/r3" --release-version 3 --mirror "http://127.0.0.1:$HTTP_PORT/held/" \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/logs/make.err" || { cat "$work/logs/make.err"; exit 1; }
cd "$work/piped"
exec 3< <($runner "$program" --update --list 2> "$work/err"; echo "status $?")
IFS= read -r -t 60 -u 3 first || first=""
first=${first%$'\r'}
if [ "$first" != "$(printf 'first.bin\tupdated')" ]; then
  fail "the first line through the pipe is '$first', not first.bin's"
elif cmp -s held.bin "$work/r3/held.bin"; then
  fail "the first line came through the pipe only after held.bin was in place: the list waits for the run's end"
fi
rm -f "$work/remote/held.bin.held"
rest=$(timeout 60 cat <&3 | tr -d '\r')
exec 3<&-
[ "$rest" = "$(printf 'held.bin\tupdated\nstatus 0')" ] || { fail "the rest of the piped list is not held.bin's line:"; printf '%s\n' "$rest"; }

[ "$failures" -eq 0 ] && echo "console list test passed"
exit "$failures"
