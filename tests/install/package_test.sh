#!/usr/bin/env bash
# The Debian package: cpack makes one .deb of both programs, stripped, with a man page
# each, the updater's desktop entry and icon, and the libraries it needs as found by
# dpkg-shlibdeps; unpacked into a scratch root (nothing is installed on the machine),
# both programs run from there. lintian finds no error and no warning in it, and each
# man page passes mandoc's check and names every option its program's --help shows.
# Usage: package_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorv-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { fail "cpack failed"; cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/quorv-updater_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no quorv-updater_*.deb"; ls "$work/out"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for library in libcurl libfltk libtinyxml libsodium; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/QuorvUpdater usr/bin/QuorvManifest usr/share/man/man1/QuorvUpdater.1.gz \
  usr/share/man/man1/QuorvManifest.1.gz usr/share/applications/quorv-updater.desktop \
  usr/share/icons/hicolor/48x48/apps/quorv-updater.png usr/lib/quorv-updater/quorv-window.so \
  usr/share/doc/quorv-updater/copyright usr/share/doc/quorv-updater/changelog.Debian.gz; do
  [ -s "$work/root/$file" ] || fail "the package lacks /$file"
done
# The copyright file carries the repository's license text.
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
grep -qF "Copyright (c) 2026 The Quorv Updater developers" "$root_dir/LICENSE" || fail "LICENSE names no copyright holder"
sed -n '4,$p' "$root_dir/LICENSE" | grep -v '^$' | while IFS= read -r text; do
  grep -qxF " $text" "$work/root/usr/share/doc/quorv-updater/copyright" || { echo "FAIL: the copyright file lacks '$text'"; exit 1; }
done || failures=$((failures + 1))
# Code built in from Debian's packages carries its license along: the binary-form clause
# of xxHash's, the notice clause of curlpp's.
for text in "* Redistributions in binary form must reproduce the above copyright notice, this" \
  "The above copyright notice and this permission notice shall be included"; do
  grep -qxF " $text" "$work/root/usr/share/doc/quorv-updater/copyright" || fail "the copyright file lacks '$text'"
done
# Every library the build says it built into a program carries its holders and license
# text there, whatever the list holds: the build's own list, not one kept here.
libraries=$build/third-party-libraries.txt
[ -s "$libraries" ] || fail "the build wrote no list of the libraries in its programs ($libraries)"
built_in=0
while read -r name kind _ license; do
  [ "$kind" = BUILT_IN ] || continue
  built_in=$((built_in + 1))
  grep -qxF "Files: $name/*" "$work/root/usr/share/doc/quorv-updater/copyright" \
    || fail "the copyright file has no stanza for $name, built into the programs"
  [ "$(grep -cxF "License: $license-$name" "$work/root/usr/share/doc/quorv-updater/copyright")" -eq 2 ] \
    || fail "the copyright file lacks the $license text of $name"
done < "$libraries"
[ "$built_in" -gt 0 ] || fail "the list names no library built into the programs: $(cat "$libraries")"
# lintian, its informational and pedantic tags included: none left but those the
# package's overrides give a reason for.
if command -v lintian > /dev/null; then
  lintian --allow-root -I --pedantic "$deb" > "$work/lintian" 2>&1
  grep -qE "^[EWIP]: " "$work/lintian" && { fail "lintian finds fault with the package"; cat "$work/lintian"; }
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi
# The hardening of Debian's build flags, on each binary, stack-clash protection
# included. Control-flow protection is compiled in, but Debian 12's C library start
# files carry no such marking, so the linker marks no program of this system as
# protected and hardening-check cannot find it. The window module's only calls of the
# fortified kind copy strings of sizes known only at run time, which no check can
# guard, so hardening-check finds no protected call there to count.
if command -v hardening-check > /dev/null; then
  for binary in usr/bin/QuorvUpdater usr/bin/QuorvManifest usr/lib/quorv-updater/quorv-window.so; do
    skip=(--nocfprotection)
    [ "$binary" = usr/lib/quorv-updater/quorv-window.so ] && skip+=(--nofortify)
    hardening-check "${skip[@]}" "$work/root/$binary" > "$work/hardening" 2>&1 \
      || { fail "$binary lacks hardening"; cat "$work/hardening"; }
  done
else
  fail "hardening-check is not installed (scripts/install-deps.sh installs devscripts)"
fi
for program in QuorvUpdater QuorvManifest; do
  page=$work/root/usr/share/man/man1/$program.1.gz
  mandoc -T lint -W all "$page" > "$work/mandoc" 2>&1 || { fail "mandoc finds fault with $program.1"; cat "$work/mandoc"; }
  # Every option the program's help shows (and each command's), in the page as roff writes it.
  # The page is decoded once: grep -q leaving a pipe early would fail it under pipefail.
  zcat "$page" | sed 's/\\-/-/g; s/\\f[BIR]//g' > "$work/page"
  helps=("$work/root/usr/bin/$program --help")
  [ "$program" = QuorvManifest ] && helps+=("$work/root/usr/bin/$program make --help" "$work/root/usr/bin/$program check --help")
  for help in "${helps[@]}"; do
    for option in $($help | grep -oE '(^| |,)--?[A-Za-z][-A-Za-z]*' | tr -d ' ,' | sort -u); do
      grep -qE -- "(^|[^-A-Za-z])$option([^-A-Za-z]|$)" "$work/page" \
        || fail "$program.1 does not name $option (from '${help#"$work/root/usr/bin/"}')"
    done
  done
done
for program in QuorvUpdater QuorvManifest; do
  kind=$(file "$work/root/usr/bin/$program")
  grep -q "not stripped" <<< "$kind" && fail "$program is not stripped"
done
"$work/root/usr/bin/QuorvUpdater" --version > "$work/version" 2>&1 || fail "QuorvUpdater --version failed"
grep -qx "Quorv Updater [0-9.]*" "$work/version" || { fail "QuorvUpdater --version printed"; cat "$work/version"; }
"$work/root/usr/bin/QuorvManifest" --version > /dev/null 2>&1 || fail "QuorvManifest --version failed"
# The window module comes from the package's own folder; without a display it gets as
# far as asking for one. A program alone, away from it, says what it lacks.
DISPLAY= "$work/root/usr/bin/QuorvUpdater" > /dev/null 2> "$work/window" && fail "a window opened without a display"
grep -q "cannot open a display" "$work/window" || { fail "the packaged window module did not load"; cat "$work/window"; }
mkdir "$work/alone" && cp "$work/root/usr/bin/QuorvUpdater" "$work/alone/"
DISPLAY= "$work/alone/QuorvUpdater" > /dev/null 2> "$work/window" && fail "a window opened without its module"
grep -q "cannot find its window module quorv-window.so" "$work/window" || { fail "no word of the missing module"; cat "$work/window"; }
# Only the module built with the program is loaded, and none of another's code runs:
# a module whose constructor leaves a marker, and the packaged one with a byte more,
# each where the program looks (beside it, or in the package's folder), and one beside
# the program that comes before the packaged one.
cat > "$work/planted.c" <<EOF
#include <fcntl.h>
#include <unistd.h>
__attribute__((constructor)) static void Planted(void) { close(open("$work/marker", O_CREAT | O_WRONLY, 0644)); }
EOF
cc -shared -fPIC -o "$work/planted.so" "$work/planted.c" || fail "cannot build the planted module"
{ cat "$work/root/usr/lib/quorv-updater/quorv-window.so"; printf 'x'; } > "$work/longer.so"
# row: the module put in, and where, below a copy of the package's tree (as the program names it)
rows=(
  "planted.so usr/bin/quorv-window.so"
  "planted.so usr/bin/../lib/quorv-updater/quorv-window.so"
  "longer.so usr/bin/../lib/quorv-updater/quorv-window.so"
  "longer.so usr/bin/quorv-window.so"
)
for row in "${rows[@]}"; do
  read -r module place <<< "$row"
  rm -rf "$work/other" && cp -a "$work/root" "$work/other" && cp "$work/$module" "$work/other/$place"
  DISPLAY= "$work/other/usr/bin/QuorvUpdater" > /dev/null 2> "$work/window"
  status=$?
  [ -e "$work/marker" ] && fail "$module as /$place: its code ran"
  rm -f "$work/marker"
  [ "$status" -eq 1 ] || fail "$module as /$place: exit status $status, wanted 1"
  grep -qF "its window module $work/other/$place is not the one built with this program" "$work/window" \
    || { fail "$module as /$place: no word of the refused module"; cat "$work/window"; }
done
ldd "$work/root/usr/bin/QuorvUpdater" | grep -q libfltk && fail "the program itself still loads FLTK"
grep -qx "Exec=QuorvUpdater" "$work/root/usr/share/applications/quorv-updater.desktop" || fail "the desktop entry does not start QuorvUpdater"
# Started from the menu, the window asks for the game folder: the entry names none.
! grep -q "^Path=" "$work/root/usr/share/applications/quorv-updater.desktop" || fail "the desktop entry names a folder to start in"

[ "$failures" -eq 0 ] || { echo "$failures package check(s) failed"; exit 1; }
echo "package test passed: $(basename "$deb"), Depends: $depends"
