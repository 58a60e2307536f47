#!/usr/bin/env bash
# The program's import table names only KnownDLLs, which Windows takes from the system
# folder whatever lies beside the program; every other system library it uses is one
# of the delay-loaded ones (loaded after the program has limited the search to the
# system folder), each of which the path rule refuses beside the program.
# Usage: imports_test.sh OBJDUMP PROGRAM DELAY_LOADED_LIBRARY...
set -uo pipefail
objdump=$1 program=$2; shift 2
delay_loaded=("$@")
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs of Windows 10 and 11,
# and ntdll.dll, which is always the system's.
known=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll gdiplus.dll
  imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ntdll.dll ole32.dll
  oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll
  user32.dll wldap32.dll ws2_32.dll "
known=" $(echo $known) " # one space between names: a name at a line's end matches too
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p') || { fail "objdump cannot read $program"; exit 1; }
[ -n "$imports" ] || fail "no import table in $program"
for library in $imports; do
  lower=${library,,}
  case "$known" in
    *" $lower "*) ;;
    *) fail "$program imports $library, which is no KnownDLL: Windows looks for it beside the program first" ;;
  esac
done
# Still used, so the list has no name the program no longer loads.
for library in "${delay_loaded[@]}"; do
  grep -qaF "$library" "$program" || fail "$program does not load $library, which the list of delay-loaded libraries names"
done

[ "$failures" -eq 0 ] || { echo "$failures import check(s) failed; imports: $(echo $imports)"; exit 1; }
echo "imports test passed: $(echo $imports); delay-loaded: ${delay_loaded[*]}"
