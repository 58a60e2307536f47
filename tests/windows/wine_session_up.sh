#!/usr/bin/env bash
# Starts a wine session that stays up until it is ended (wineserver -k), with no
# display, and its system processes started now with no output of their own: those
# started later by a test would hold ctest's output pipe open, and ctest waits for it.
# Usage: wine_session_up.sh   (WINEPREFIX as for the tests)
set -uo pipefail
DISPLAY= wineserver -p < /dev/null > /dev/null 2>&1
DISPLAY= wine cmd.exe /c exit < /dev/null > /dev/null 2>&1
exit 0
