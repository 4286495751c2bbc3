#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server's tests, never a system service:
#   postgres_cluster.sh start STATE   initdb + pg_ctl into a fresh temporary directory,
#                                     Unix socket only; writes that directory into STATE
#   postgres_cluster.sh stop STATE    stops it and removes the directory
#   postgres_cluster.sh restart STATE stops and starts it again, as a server's restart does
# initdb refuses root: as root the cluster runs as the unprivileged user postgres.
set -euo pipefail
action=${1:?start or stop}
state=${2:?state file}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL's server programs are missing (Debian package postgresql)" >&2
  exit 1
fi
as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(cat "$state")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  case "$dir" in */vk-pg.*) rm -rf "$dir" ;; esac
  rm -f "$state"
}

case "$action" in
start)
  stop  # a cluster left by an interrupted run
  if [ "$(id -u)" = 0 ]; then
    dir=$(mktemp -d /tmp/vk-pg.XXXXXX)
    chown postgres: "$dir"
  else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/vk-pg.XXXXXX")
  fi
  echo "$dir" >"$state"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  # No TCP at all: the socket in the cluster's own directory is the only way in.
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=200" start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "PostgreSQL test cluster in $dir"
  ;;
stop) stop ;;
restart)
  dir=$(cat "$state")
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  ;;
*) echo "usage: $0 start|stop|restart STATE" >&2; exit 2 ;;
esac
