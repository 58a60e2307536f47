#!/usr/bin/env bash
# Runs a command in a wine session of its own. A session's first process fixes its
# display for every later one, and the tests without windows start theirs with none;
# so this waits until the previous session has ended (its tests run alone).
# Usage: fresh_wine_session.sh COMMAND...
set -uo pipefail
wineserver -w
exec "$@"
