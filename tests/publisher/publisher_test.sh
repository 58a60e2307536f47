#!/usr/bin/env bash
# The publisher's tool against the real servers: a manifest made of a small release
# (nested folders, an empty file, names with "&", a blank, "#" and a non-ASCII
# letter) installs that release byte for byte with the default layout and with
# --flat, and a second run fetches nothing; what the updater could not install is
# refused with no file written; check finds a mirror that lacks a file and one that
# serves a wrong one; a new manifest over an old one says what changed.
# Usage: publisher_test.sh QUORVMANIFEST QUORVUPDATER
set -uo pipefail
tool=$(realpath "$1")
updater=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-publisher-XXXXXX")
trap 'kill ${FTP_PID:-} ${HTTP_PID:-} ${FTP2_PID:-} 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/logs"
source "$root/demo/servers.sh"
start_servers "$work/remote" "$work/logs"
mirror=$DEMO_LIVE_MIRROR
manifests=${QUORV_MANIFEST_URL%filelist.xml}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

release=$work/release
mkdir -p "$release/quorv/maps" "$release/quorv/odd & dir"
head -c 70000 /dev/urandom > "$release/quorv/pak0.pk3"
head -c 3000 /dev/urandom > "$release/quorv/maps/glacier.bsp"
: > "$release/quorv/empty.cfg"
printf 'text\n' > "$release/quorv/odd & dir/a #1 café.txt"
mkdir -p "$work/remote/quorv" "$work/remote/flat"
cp -r "$release" "$work/remote/tree"
find "$release" -type f -exec cp {} "$work/remote/flat/" \;

# install NAME MANIFEST: an update run into an empty installation, compared with the release.
install() {
  local into=$work/install-$1
  mkdir -p "$into"
  (cd "$into" && QUORV_MANIFEST_URL="$manifests$2" "$updater" --update > /dev/null 2> "$work/err") \
    || { fail "$1: the update run failed"; cat "$work/err"; return; }
  # The updater's record of the release installed is its own file beside the release's.
  diff -r -x .quorv-release "$release" "$into" > /dev/null || fail "$1: the installation differs from the release"
  [ -f "$into/.quorv-release" ] || fail "$1: the release installed was not recorded"
  (cd "$into" && QUORV_MANIFEST_URL="$manifests$2" "$updater" --update > /dev/null 2> "$work/err")
  grep -q "^Downloading" "$work/err" && fail "$1: a second run downloaded again"
}

"$tool" make "$release" --version 2 --mirror "${mirror}tree/" --changelog "New & shiny" \
  -o "$work/remote/quorv/filelist.xml" 2> "$work/make.err" || { fail "make"; cat "$work/make.err"; }
install default filelist.xml
"$tool" make "$release" --version 2 --mirror "${mirror}flat/" --flat -o "$work/remote/quorv/flat.xml" 2> /dev/null \
  || fail "make --flat"
grep -q 'localpath="quorv\\maps\\"' "$work/remote/quorv/flat.xml" || fail "--flat: no localpath with \\"
install flat flat.xml

# Two runs over the same tree give the same bytes.
"$tool" make "$release" --version 2 --mirror "${mirror}tree/" --changelog "New & shiny" -o "$work/again.xml" 2> /dev/null
cmp -s "$work/again.xml" "$work/remote/quorv/filelist.xml" || fail "two runs over one tree differ"

# refuse NAME PATTERN SETUP: make over a tree that SETUP spoils must fail, say PATTERN, write nothing.
refuse() {
  local name=$1 pattern=$2 tree=$work/bad-$1
  mkdir -p "$tree"; printf 'x' > "$tree/good.bin"
  (cd "$tree" && eval "$3")
  if "$tool" make "$tree" --version 1 --mirror "$mirror" -o "$work/bad.xml" 2> "$work/bad.err"; then
    fail "$name: accepted"
  fi
  grep -q -- "$pattern" "$work/bad.err" || { fail "$name: no message '$pattern'"; cat "$work/bad.err"; }
  # A name is shown, never obeyed: no control character reaches the terminal.
  { [ "$(wc -l < "$work/bad.err")" -eq 1 ] && ! grep -q '[[:cntrl:]]' <(tr -d '\n' < "$work/bad.err"); } \
    || { fail "$name: the message is not one line of plain text"; cat -A "$work/bad.err"; }
  [ -e "$work/bad.xml" ] && fail "$name: an output file was written"
  rm -f "$work/bad.xml"
}
refuse link-out "outside: a link that points out" "ln -s /etc/passwd outside"
refuse backslash 'a\\b: a name' "printf y > 'a\\b'"
refuse control 'tab\\there: a name with' "printf y > \"$(printf 'tab\there')\""
refuse escape 'x1B\[31mred: a name with' "printf y > \"$(printf '\033[31mred')\""
refuse line-break 'two\\nlines: a name with' "printf y > \"$(printf 'two\nlines')\""
# The updater reads "%41" as an escape the author wrote and would ask for pctA.txt.
refuse percent 'pct%41.txt: the updater reads "%41" in a name as an escaped character' "printf y > 'pct%41.txt'"
refuse percent-folder 'd%2f: the updater reads "%2f"' "mkdir 'd%2f' && printf y > 'd%2f/x'"
mkdir -p "$work/percent"; printf y > "$work/percent/rate 100%.cfg"; printf y > "$work/percent/pct%41.txt"
"$tool" make "$work/percent" --version 1 --mirror "$mirror" --exclude 'pct%41.txt' -o "$work/percent.xml" 2> "$work/bad.err" \
  || { fail "make refused a name whose % is its own, or an excluded one"; cat "$work/bad.err"; }
grep -q 'name="rate 100%.cfg"' "$work/percent.xml" || fail "a name whose % is its own is not listed as it is"
refuse empty "no files to list" "rm good.bin"

# --exclude leaves out a file by its name and a folder by its path.
"$tool" make "$release" --version 2 --mirror "$mirror" --exclude "*.cfg" --exclude "quorv/odd & dir" \
  -o "$work/excluded.xml" 2> /dev/null || fail "make --exclude"
grep -q 'empty.cfg\|odd &amp; dir' "$work/excluded.xml" && fail "--exclude: excluded files are listed"
grep -q 'pak0.pk3' "$work/excluded.xml" || fail "--exclude: too much left out"

# check: the tree is whole; one copy lacks a file, another serves a wrong one.
cp -r "$work/remote/tree" "$work/remote/lacking"; rm "$work/remote/lacking/quorv/maps/glacier.bsp"
cp -r "$work/remote/tree" "$work/remote/wrong"; printf 'X' | dd of="$work/remote/wrong/quorv/pak0.pk3" bs=1 seek=10 conv=notrunc 2> /dev/null
"$tool" make "$release" --version 2 --mirror "${mirror}tree/" --mirror "${mirror}lacking/" --mirror "${mirror}wrong/" \
  -o "$work/three.xml" 2> /dev/null
"$tool" check "$work/three.xml" > "$work/check.out" && fail "check passed with two bad mirrors"
grep -q "missing: quorv/maps/glacier.bsp" "$work/check.out" || { fail "check: no missing file"; cat "$work/check.out"; }
grep -q "wrong: quorv/pak0.pk3" "$work/check.out" || { fail "check: no wrong file"; cat "$work/check.out"; }
# A flat mirror's manifest writes its folders with backslashes; check names the paths as the updater does.
"$tool" make "$release" --version 2 --mirror "${mirror}lacking/" --flat -o "$work/flat-lacking.xml" 2> /dev/null
"$tool" check "$work/flat-lacking.xml" > "$work/flat-check.out" && fail "check passed a flat mirror that lacks a file"
grep -qF "missing: quorv/maps/glacier.bsp" "$work/flat-check.out" || { fail "check of a flat manifest: the path is not shown with /"; cat "$work/flat-check.out"; }
[ "$(grep -c "^  " "$work/check.out")" -eq 2 ] || { fail "check: other failures"; cat "$work/check.out"; }
# shares SHARES: the share column of check.out's mirror rows, in order.
shares() {
  [ "$(awk '$1 ~ /^(http|ftp)/ { printf "%s ", $2 }' "$work/check.out")" = "$1" ] \
    || { fail "check: the shares are not $1"; cat "$work/check.out"; }
}
shares "100.0% 0.0% 0.0% "
"$tool" check "$work/three.xml" --mirror 1 > /dev/null || fail "check --mirror 1: the whole mirror failed"
cp "$work/three.xml" "$work/remote/quorv/three.xml"
"$tool" check "${manifests}three.xml" --mirror 1 > "$work/check.out" || fail "check of a manifest URL failed"
grep -q "$DEMO_PASSWORD" "$work/check.out" && fail "check printed a login"

# make writes each --weight on the --mirror before it (1 on a mirror given none); check
# shows each mirror's share of a run, and names a weight an updater cannot read.
"$tool" make "$release" --version 2 --mirror "${mirror}tree/" --weight 3 --mirror "${mirror}tree/" \
  --mirror "${mirror}tree/" --weight=0 -o "$work/weights.xml" 2> /dev/null || fail "make with --weight"
[ "$(grep -o 'weight="[0-9]*"' "$work/weights.xml" | tr '\n' ' ')" = 'weight="3" weight="1" weight="0" ' ] \
  || { fail "--weight: not written on each mirror"; grep mirror "$work/weights.xml"; }
"$tool" check "$work/weights.xml" > "$work/check.out" || { fail "check of weighted mirrors"; cat "$work/check.out"; }
shares "75.0% 25.0% 0.0% "
sed 's/weight="3"/weight="3.5"/' "$work/weights.xml" > "$work/badweight.xml"
"$tool" check "$work/badweight.xml" > "$work/check.out" && fail "check passed a weight that cannot be read"
grep -qF 'its weight "3.5" is not a whole number from 0 to 1000, so it counts as if not given.' "$work/check.out" \
  || { fail "check: the unreadable weight is not named"; cat "$work/check.out"; }
shares "50.0% 50.0% 0.0% "
"$tool" make "$release" --version 2 --weight 2 --mirror "${mirror}tree/" -o "$work/weights.xml" 2> "$work/bad.err"
[ $? -eq 64 ] || fail "make: a --weight before any --mirror was taken"
grep -q -- "--weight 2 comes before any --mirror" "$work/bad.err" || { fail "make: no reason for a misplaced --weight"; cat "$work/bad.err"; }

# check has the updater's manners with mirrors that limit connections (FTP 421 past
# two, HTTP 503 past one) or the rate of requests (429 with a Retry-After): fewer at
# once, a pause, and every file correct.
/usr/bin/python3 -u "$root/tests/servers/ftp_server.py" "$work/remote" "$DEMO_USER" "$DEMO_PASSWORD" 2 > "$work/logs/ftp2.port" 2>/dev/null &
FTP2_PID=$!
for _ in $(seq 300); do grep -q PORT "$work/logs/ftp2.port" 2>/dev/null && break; sleep 0.1; done
ftp2="ftp://$DEMO_USER:$DEMO_PASSWORD@127.0.0.1:$(awk '{print $2}' "$work/logs/ftp2.port")/tree/"
"$tool" make "$release" --version 2 --mirror "$ftp2" --mirror "${mirror%files/}one/tree/" \
  --mirror "${mirror%files/}wait/1/tree/" -o "$work/limited.xml" 2> /dev/null
"$tool" check "$work/limited.xml" > "$work/check.out" || { fail "check of mirrors that limit connections"; cat "$work/check.out"; }
kill "$FTP2_PID" 2>/dev/null

# make writes through the updater's temporary name, never through a link planted there.
printf 'victim' > "$work/victim"
ln -s "$work/victim" "$work/.planted.xml.quorv-part"
"$tool" make "$release" --version 2 --mirror "$mirror" -o "$work/planted.xml" 2> /dev/null || fail "make beside a planted link"
[ "$(cat "$work/victim")" = victim ] || fail "make wrote through the planted link"
{ [ -f "$work/planted.xml" ] && [ ! -L "$work/planted.xml" ]; } || fail "make: the manifest is not a plain file"
grep -q "<document>" "$work/planted.xml" || fail "make: the manifest beside a planted link is not a manifest"

# A file that grows while make reads it gives a size and CRC-32 that can never match:
# refused, by name, with nothing written.
mkdir -p "$work/growing"
head -c 50000000 /dev/zero > "$work/growing/big.pak"
(while :; do printf x >> "$work/growing/big.pak"; done) &
grower=$!
"$tool" make "$work/growing" --version 1 --mirror "$mirror" -o "$work/growing.xml" 2> "$work/grow.err" \
  && fail "make over a growing file succeeded"
kill "$grower"; wait "$grower" 2> /dev/null
grep -q "big.pak changed while it was read" "$work/grow.err" || { fail "growing file: no message"; cat "$work/grow.err"; }
[ -e "$work/growing.xml" ] && fail "growing file: a manifest was written"

# check of an entry without a size on a mirror that never stops sending ends, bounded.
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="x.bin" crc="1"/></files></update></document>\n' \
  "${mirror%files/}endless/" > "$work/endless.xml"
timeout 60 "$tool" check "$work/endless.xml" --max-size 1000000 > "$work/check.out"
status=$?
[ "$status" -eq 1 ] || fail "check of an endless mirror: exit status $status, not 1"
grep -q "wrong: x.bin" "$work/check.out" || { fail "check of an endless mirror: not wrong"; cat "$work/check.out"; }

# check reads a manifest as updaters do: a file listed again with its checks is checked
# once, one listed with conflicting checks is named and fails the check.
crc_of() { /usr/bin/python3 -c 'import sys, zlib; print(zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }
glacier="crc=\"$(crc_of "$release/quorv/maps/glacier.bsp")\" size=\"3000\""
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="quorv/maps/glacier.bsp" localpath="" %s/><f localpath="./" %s/><f name="quorv//maps/glacier.bsp" localpath="" %s/><f name="quorv/pak0.pk3" crc="1"/><f crc="2"/></files></update></document>\n' \
  "${mirror}tree/" "$glacier" "$glacier" "$glacier" > "$work/repeats.xml"
"$tool" check "$work/repeats.xml" > "$work/check.out" 2>&1
[ $? -eq 1 ] || { fail "check of a file listed with conflicting checks: not exit 1"; cat "$work/check.out"; }
for said in "Note: the manifest lists 3 entries again that it lists already; updaters fetch each file once." \
  "quorv/pak0.pk3: the manifest lists it more than once, with different checks; updaters refuse it."; do
  grep -qxF "$said" "$work/check.out" || { fail "check does not say '$said'"; cat "$work/check.out"; }
done
grep -qE "^${mirror}tree/ +100\.0% +1 +0 +0 +0$" "$work/check.out" \
  || { fail "check did not check the repeated file once and the conflicting one not at all"; cat "$work/check.out"; }

# check and make show names from a manifest as the updater's status lines do: an escape
# sequence and a line break as text, never obeyed.
printf '<document><update version="1"><mirrors><m url="%s"/></mirrors><files><f name="%s" crc="1"/><f name="%s" crc="1"/></files></update></document>\n' \
  "${mirror}tree/" "&#27;[31mred.bin" "a&#10;  missing: faked.bin" > "$work/odd.xml"
"$tool" check "$work/odd.xml" > "$work/check.out" 2>&1
[ $? -eq 1 ] || { fail "check of names with control characters: not exit 1"; cat "$work/check.out"; }
grep -qxF '  missing: \x1B[31mred.bin' "$work/check.out" || { fail "check: the escape in a name is not shown"; cat -A "$work/check.out"; }
grep -qxF '  missing: a\n  missing: faked.bin' "$work/check.out" || { fail "check: the line break in a name is not shown"; cat -A "$work/check.out"; }
grep -q "$(printf '\033')" "$work/check.out" && fail "check: an escape character reached the terminal"
grep -qx '  missing: faked.bin' "$work/check.out" && fail "check: a name faked a line"
cp "$work/odd.xml" "$work/odd-before.xml"
"$tool" make "$release" --version 9 --mirror "${mirror}tree/" -o "$work/odd.xml" 2> "$work/make.err" || { fail "make over odd names"; cat "$work/make.err"; }
grep -qxF '  removed: \x1B[31mred.bin' "$work/make.err" || { fail "make: the escape in a removed name is not shown"; cat -A "$work/make.err"; }
grep -q "$(printf '\033')" "$work/make.err" && fail "make: an escape character reached the terminal"
grep -qx '  missing: faked.bin' "$work/make.err" && fail "make: a name faked a line"
grep -qxF 'Players lose the 2 files removed: their updaters delete each one they did not change (--keep-dropped keeps them).' "$work/make.err" \
  || { fail "make: the files players lose are not said"; cat "$work/make.err"; }
grep -q 'keepdropped' "$work/odd.xml" && fail "make: a release marked to keep its dropped files without --keep-dropped"
cp "$work/odd-before.xml" "$work/odd.xml"
"$tool" make "$release" --version 9 --mirror "${mirror}tree/" --keep-dropped -o "$work/odd.xml" 2> "$work/make.err" || { fail "make --keep-dropped"; cat "$work/make.err"; }
grep -qxF 'Players keep the 2 files removed (--keep-dropped).' "$work/make.err" || { fail "make --keep-dropped: not said"; cat "$work/make.err"; }
grep -q '<update version="9" keepdropped="yes">' "$work/odd.xml" || { fail "make --keep-dropped: the release is not marked"; head -3 "$work/odd.xml"; }

# check reads no manifest built to exhaust the reader.
/usr/bin/python3 -c 'print("<document><update>" + "<a>" * 60000)' > "$work/deep.xml"
"$tool" check "$work/deep.xml" > /dev/null 2> "$work/check.err"
status=$?
[ "$status" -eq 2 ] || fail "check of a deep manifest: exit status $status, not 2"
grep -q "nested deeper than 32 levels" "$work/check.err" || { fail "check of a deep manifest: no reason"; cat "$work/check.err"; }

# check keeps its table in columns for a long URL, and shows progress on a terminal only.
long=a-copy-of-the-release-in-a-folder-with-a-long-name
cp -r "$work/remote/tree" "$work/remote/$long"
"$tool" make "$release" --version 2 --mirror "${mirror}tree/" --mirror "${mirror}$long/" -o "$work/long.xml" 2> /dev/null
"$tool" check "$work/long.xml" > "$work/check.out" 2> "$work/check.err" || { fail "check of two good mirrors"; cat "$work/check.out"; }
[ "$(awk '{ print length($0) }' "$work/check.out" | sort -u | wc -l)" -eq 1 ] || { fail "check: the table is not in columns"; cat "$work/check.out"; }
[ -s "$work/check.err" ] && { fail "check: progress shown where no terminal is"; cat "$work/check.err"; }
script -qec "\"$tool\" check \"$work/long.xml\"" /dev/null > "$work/check.tty" 2>&1
grep -q "Checking ${mirror}$long/: 4 of 4 files" "$work/check.tty" || { fail "check: no progress on a terminal"; cat -v "$work/check.tty"; }

# Each --mirror must be a URL the updater can append names to.
for case in "file:///srv/quorv/|fetches http://" "http:///quorv/|no host" "quorv.example/files/|fetches http://" \
            "http://h/my files/|write a blank as %20"; do
  url=${case%%|*}; pattern=${case#*|}
  "$tool" make "$release" --version 2 --mirror "$url" -o "$work/bad.xml" 2> "$work/bad.err"
  status=$?
  [ "$status" -eq 2 ] || fail "--mirror '$url': exit status $status, not 2"
  grep -qF -- "$pattern" "$work/bad.err" || { fail "--mirror '$url': no message '$pattern'"; cat "$work/bad.err"; }
  [ -e "$work/bad.xml" ] && fail "--mirror '$url': a manifest was written"
  rm -f "$work/bad.xml"
done
"$tool" make "$release" --version 2 --mirror "http://h/release" --mirror "http://h/dl.php?file=" -o "$work/slash.xml" \
  2> "$work/make.err" || fail "make with a mirror without its /"
grep -q 'url="http://h/release/"' "$work/slash.xml" || fail "--mirror http://h/release: no / added"
grep -q 'url="http://h/dl.php?file="' "$work/slash.xml" || fail "--mirror with a query: changed"
grep -q 'added "/" at its end' "$work/make.err" || { fail "--mirror: the added / is not said"; cat "$work/make.err"; }
# Against the manifest it replaces: the same version, and a mirror left out.
"$tool" make "$release" --version 2 --mirror "http://h/release/" -o "$work/slash.xml" 2> "$work/make.err"
grep -q "Warning: The version is 2, as in the manifest it replaces" "$work/make.err" || { fail "no warning on the same version"; cat "$work/make.err"; }
grep -q "Warning: Mirror http://h/dl.php?file= of the manifest it replaces is no longer listed" "$work/make.err" \
  || { fail "no warning on a dropped mirror"; cat "$work/make.err"; }

# Usage errors end with status 64 and say what is wrong, naming an unknown option
# before anything the command lacks; help and the program's version end with 0.
# row: what standard error says|the arguments
rows=(
  "RELEASE_DIR is required|make"
  "--mirror is required|make $release --version 1"
  "--mirror is required|make $release --release-version=1"
  "unknown option '--bogus'|make --bogus"
  "unknown option '--bogus'|make $release --version 1 --mirror $mirror --bogus"
  "unknown option '-q'|check -q $work/remote/quorv/filelist.xml"
  "unknown command 'frobnicate'|frobnicate"
  "MANIFEST is required|check"
  "--expires needs --sign|make $release --version 2 --mirror $mirror --expires 3 -o $work/unsigned.xml"
)
for row in "${rows[@]}"; do
  said=${row%%|*} args=${row#*|}
  "$tool" $args > /dev/null 2> "$work/usage.err"
  status=$?
  [ "$status" -eq 64 ] || fail "'QuorvManifest $args': exit status $status, not 64"
  grep -qF -- "QuorvManifest: $said" "$work/usage.err" || { fail "'QuorvManifest $args' does not say '$said'"; cat "$work/usage.err"; }
done
[ -e "$work/unsigned.xml" ] && fail "a refused command line wrote its manifest"
"$tool" make --help > /dev/null 2>&1 || fail "make --help: exit status $?"
for version in --version -V; do
  [ "$("$tool" $version 2>&1)" = "QuorvManifest 1.0.0.3" ] || fail "QuorvManifest $version printed '$("$tool" $version 2>&1)'"
done
"$tool" make "$release" --release-version=7 --mirror="$mirror" -o "$work/long-form.xml" 2> /dev/null \
  || fail "make with --opt=value forms"
grep -q '<update version="7"' "$work/long-form.xml" || fail "--release-version=7 is not the release's version"

# make refuses a manifest larger than an updater reads, by its limit, writing nothing:
# 21,000 entries of 3 KiB paths.
/usr/bin/python3 - "$work/huge" <<'PY'
import os, sys
folder = os.path.join(sys.argv[1], *(["d" * 200] * 15))
os.makedirs(folder)
for i in range(21000):
    open(os.path.join(folder, "f%06d" % i + "x" * 200), "w").close()
PY
"$tool" make "$work/huge" --version 1 --mirror "$mirror" -o "$work/huge.xml" 2> "$work/huge.err" \
  && fail "make wrote a manifest larger than an updater reads"
grep -q "more than the 64 MiB an updater reads; nothing was written" "$work/huge.err" \
  || { fail "make: no limit named"; cat "$work/huge.err"; }
[ -e "$work/huge.xml" ] && fail "make left a manifest too large to read"
rm -rf "$work/huge"

# Block maps: make writes one beside every file from the threshold on (none with
# --no-maps, and none listed as a file); check judges them as files.
big=$work/bigrelease
mkdir -p "$big/quorv"
head -c 1200000 /dev/urandom > "$big/quorv/pak1.pk3"; head -c 5000 /dev/urandom > "$big/quorv/small.cfg"
"$tool" make "$big" --version 1 --mirror "${mirror}bigtree/" --map-threshold 1000000 -o "$work/big.xml" 2> "$work/make.err"   || { fail "make with maps"; cat "$work/make.err"; }
[ -f "$big/quorv/pak1.pk3.quorv-map" ] || fail "make wrote no map beside the big file"
[ -e "$big/quorv/small.cfg.quorv-map" ] && fail "make wrote a map below the threshold"
grep -q 'name="quorv/pak1.pk3" .*map="quorv/pak1.pk3.quorv-map" mapsize="[0-9]*" mapsha256="[0-9a-f]\{64\}"' "$work/big.xml"   || { fail "the big file's entry names no map"; cat "$work/big.xml"; }
grep -q 'quorv-map"[^>]*crc=' "$work/big.xml" && fail "a map is listed as a release file"
"$tool" make "$big" --version 1 --mirror "${mirror}bigtree/" --map-threshold 1000000 -o "$work/big2.xml" 2> /dev/null
[ "$(grep -c "<file " "$work/big2.xml")" -eq 2 ] || fail "a second make listed its own maps"
"$tool" make "$big" --version 1 --mirror "${mirror}bigtree/" --no-maps -o "$work/nomaps.xml" 2> /dev/null
grep -q 'map=' "$work/nomaps.xml" && fail "--no-maps wrote a map attribute"
cp -r "$big" "$work/remote/bigtree"
"$tool" check "$work/big.xml" > "$work/check.out" || { fail "check of a release with maps"; cat "$work/check.out"; }
grep -q " 3 *0 *0 *0$" "$work/check.out" || { fail "check did not count the map"; cat "$work/check.out"; }
printf 'X' | dd of="$work/remote/bigtree/quorv/pak1.pk3.quorv-map" bs=1 seek=30 conv=notrunc 2> /dev/null
"$tool" check "$work/big.xml" > "$work/check.out" && fail "check passed a changed map"
grep -q "wrong: quorv/pak1.pk3.quorv-map" "$work/check.out" || { fail "check: no wrong map"; cat "$work/check.out"; }

# A big file's map, built beside make's read, serves a delta: a player with the old
# copy fetches a few blocks and reuses the rest.
mkdir -p "$work/delta/quorv" "$work/install-delta/quorv"
head -c 9000000 /dev/urandom > "$work/delta/quorv/pak2.pk3"
cp "$work/delta/quorv/pak2.pk3" "$work/install-delta/quorv/pak2.pk3"
printf 'changed' | dd of="$work/delta/quorv/pak2.pk3" bs=1 seek=4500000 conv=notrunc 2> /dev/null
"$tool" make "$work/delta" --version 1 --mirror "${mirror}deltatree/" -o "$work/remote/quorv/delta.xml" 2> /dev/null \
  || fail "make of the delta release"
cp -r "$work/delta" "$work/remote/deltatree"
(cd "$work/install-delta" && QUORV_MANIFEST_URL="${manifests}delta.xml" "$updater" --update > /dev/null 2> "$work/err") \
  || { fail "the delta run failed"; cat "$work/err"; }
cmp -s "$work/delta/quorv/pak2.pk3" "$work/install-delta/quorv/pak2.pk3" || fail "the delta did not give the new file"
grep -q "^quorv/pak2.pk3: .* downloaded, 9\.0 MB reused\.$" "$work/err" || { fail "no delta: the map did not fit"; cat "$work/err"; }

# A new release over the old manifest: what a player will download.
printf 'changed' > "$release/quorv/maps/glacier.bsp"; printf 'new' > "$release/quorv/new.cfg"
"$tool" make "$release" --version 3 --mirror "${mirror}tree/" -o "$work/remote/quorv/filelist.xml" 2> "$work/make.err"
grep -q "1 added, 1 changed, 0 removed; a player downloads 10 bytes" "$work/make.err" \
  || { fail "no changes shown"; cat "$work/make.err"; }

[ "$failures" -eq 0 ] && echo "publisher test passed"
exit "$failures"
