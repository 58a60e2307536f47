#!/usr/bin/env bash
# The program exports what the window module calls in it and nothing of the engine,
# the application or the header-only libraries compiled into it: every exported
# symbol is one more for the loader to search at each start.
# Nor does it load at start the libraries that are linked into it.
# Usage: exports_test.sh NM PROGRAM MODULE READELF
set -uo pipefail
nm=$1 program=$2 module=$3 readelf=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exported=$("$nm" -D --defined-only --format=just-symbols "$program" | sort -u) || { fail "$nm cannot read $program"; exit 1; }
defined=$("$nm" --defined-only --format=just-symbols "$program" | sort -u)
wanted=$("$nm" -D --undefined-only --format=just-symbols "$module" | sed 's/@.*//' | sort -u) \
  || { fail "$nm cannot read $module"; exit 1; }
[ -n "$defined" ] || fail "$program has no symbol table to compare with"

# Each symbol the module takes from the program, checked here rather than by a load
# that needs a display.
missing=$(comm -12 <(echo "$wanted") <(echo "$defined") | comm -23 - <(echo "$exported"))
[ -z "$missing" ] || fail "the module calls what the program does not export: $(echo "$missing" | c++filt | tr '\n' ';')"
echo "$exported" | grep -qxF '_ZN10WindowCore8InstanceEv' || fail "WindowCore::Instance() is not exported"

unwanted=$(echo "$exported" | c++filt | grep -E '(^|[ :<(])(Updater|CWinUpdaterDlg|UpdateRun|FileList|CLI)::' | head -5)
[ -z "$unwanted" ] || fail "the program exports more than the module's interface, e.g.: $(echo "$unwanted" | tr '\n' ';')"

needed=$("$readelf" -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$needed" | grep -q '^libcurl\.' || fail "$readelf shows no libcurl among the libraries $program loads"
for linked in libcurlpp libxxhash; do
  ! echo "$needed" | grep -q "^$linked\." || fail "$program loads $linked at each start, which is to be linked in"
done

[ "$failures" -eq 0 ] || { echo "$failures export check(s) failed"; exit 1; }
echo "exports test passed: $(echo "$exported" | wc -l) symbols exported, $(comm -12 <(echo "$wanted") <(echo "$defined") | wc -l) of them called by the module"
