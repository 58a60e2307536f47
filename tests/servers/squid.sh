# Sourced by the tests that go through an HTTP proxy: starts squid on a free loopback
# port, logging each request it serves to WORK_DIR/access.log (or nowhere), and sets
# SQUID_PORT and SQUID_PID; the caller's EXIT trap stops it (kill $SQUID_PID).
# squid cannot take port 0: a free one is picked and, if taken meanwhile, another.
start_squid() { # WORK_DIR [access-log]
  local work=$1 log=none
  [ "${2:-}" = access-log ] && log=$work/access.log
  chmod 777 "$work" # squid writes its logs as its own user
  for _ in 1 2 3 4 5; do
    SQUID_PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat > "$work/squid.conf" <<CONF
http_port 127.0.0.1:$SQUID_PORT
http_access allow all
cache deny all
cache_mem 8 MB
access_log $log
cache_log $work/squid.log
pid_filename $work/squid.pid
coredump_dir $work
shutdown_lifetime 0 seconds
CONF
    /usr/sbin/squid -N -f "$work/squid.conf" > "$work/squid.out" 2>&1 &
    SQUID_PID=$!
    for _ in $(seq 100); do
      (exec 3<> "/dev/tcp/127.0.0.1/$SQUID_PORT") 2> /dev/null && return 0
      kill -0 "$SQUID_PID" 2> /dev/null || break
      sleep 0.1
    done
    kill "$SQUID_PID" 2> /dev/null
  done
  echo "squid did not start" >&2
  cat "$work/squid.out" "$work/squid.log" >&2
  return 1
}
