# Sourced by the tests that go through an HTTP proxy: starts squid on a free loopback
# port (tests/servers/squid_proxy.py, which retries should the port be taken
# meanwhile), logging each request it serves to WORK_DIR/access.log when asked, and
# sets SQUID_PORT and SQUID_PID; squid ends with the script (or kill $SQUID_PID).
start_squid() { # WORK_DIR [access-log]
  local work=$1 root log=()
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  chmod 777 "$work" # squid writes its logs as its own user
  [ "${2:-}" = access-log ] && log=("$work/access.log")
  /usr/bin/python3 -u "$root/tests/servers/squid_proxy.py" "$work" "${log[@]}" > "$work/squid.port" 2> "$work/squid.err" &
  SQUID_PID=$!
  for _ in $(seq 300); do
    grep -q PORT "$work/squid.port" && break
    kill -0 "$SQUID_PID" 2> /dev/null || break
    sleep 0.1
  done
  grep -q PORT "$work/squid.port" \
    || { echo "squid did not start within 30 s" >&2; cat "$work/squid.err" "$work/squid.out" "$work/squid.log" 2> /dev/null >&2; return 1; }
  SQUID_PORT=$(awk '{print $2}' "$work/squid.port")
}
