# A throwaway PostgreSQL cluster for the tests and benchmarks (sourced by them).
#
#   pg_cluster_start [durable]
#                      initdb into a temp folder, start it on a free loopback port,
#                      export KES_TEST_DATABASE_URL (its maintenance database, as a
#                      role that may create databases), KES_TEST_PASSWORD_ROLE and
#                      KES_TEST_PASSWORD_ROLE_PASSWORD (a role that must log in with
#                      a password over TCP); stopped on exit or interrupt
#   pg_cluster_stop    stop it and remove its folder
#   pg_cluster_psql    psql as the cluster's superuser (arguments passed on)
#   pg_cluster_hold_to CPUS
#                      keep the cluster's processes on those cores
#   pg_cluster_new_database NAME
#                      create an empty database and print its URL
#
# initdb refuses to run as root, so as root the cluster belongs to Debian's
# `postgres` system user; otherwise to the caller. Only the loopback address and
# a socket inside the folder are listened on. For tests durability is switched
# off, since the data is thrown away at the end; `durable` keeps PostgreSQL's
# own settings for it, as a deployment runs, for benchmarks.

pg_cluster_dir=""
pg_cluster_bin=""
pg_cluster_port=""
pg_cluster_caller_traps=""

# The newest installed server's programs (Debian keeps them per major version).
pg_cluster_find_bin() {
  local dir found=""
  for dir in /usr/lib/postgresql/*/bin; do
    [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] || continue
    if [ -z "$found" ] || [ "${dir//[^0-9]/}" -gt "${found//[^0-9]/}" ]; then found=$dir; fi
  done
  [ -n "$found" ] || { echo "pg_cluster: no PostgreSQL server found under /usr/lib/postgresql (install postgresql)" >&2; return 1; }
  pg_cluster_bin=$found
}

# Runs a command as the cluster's owner.
pg_cluster_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# True when some socket already listens on TCP port $1 (IPv4 or IPv6).
pg_cluster_port_taken() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p=":$hex" '$2 ~ p"$" && $4 == "0A" {found=1} END {exit !found}'
}

# pg_cluster_hold_to CPUS: the cluster's processes, and the sessions it starts
# from now on, run on those cores only (a taskset CPU list).
pg_cluster_hold_to() {
  local pid
  pid=$(head -n 1 "$pg_cluster_dir/data/postmaster.pid")
  for pid in $pid $(pgrep -P "$pid"); do taskset -a -c -p "$1" "$pid" >/dev/null; done
}

pg_cluster_psql() {
  "$pg_cluster_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_cluster_dir" -p "$pg_cluster_port" -U postgres "$@"
}

pg_cluster_start() {
  pg_cluster_find_bin || return 1
  if [ "$(id -u)" -eq 0 ] && ! getent passwd postgres >/dev/null; then
    echo "pg_cluster: running as root needs the postgres system user (install postgresql)" >&2
    return 1
  fi
  pg_cluster_dir=$(mktemp -d "${TMPDIR:-/tmp}/kes-pg.XXXXXX") || return 1
  # The caller's own traps come back when the cluster stops.
  pg_cluster_caller_traps=$(trap -p EXIT INT TERM)
  trap pg_cluster_on_exit EXIT
  trap 'pg_cluster_stop; exit 130' INT
  trap 'pg_cluster_stop; exit 143' TERM
  # The owner must reach the folder: a temp folder under an unreadable parent fails here, not later.
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pg_cluster_dir"
  local data="$pg_cluster_dir/data" log="$pg_cluster_dir/server.log"
  if ! pg_cluster_as_owner "$pg_cluster_bin/initdb" -D "$data" -U postgres --auth=trust --locale=C -E UTF8 \
         --no-sync --no-instructions >"$pg_cluster_dir/initdb.log" 2>&1; then
    cat "$pg_cluster_dir/initdb.log" >&2
    echo "pg_cluster: initdb failed" >&2
    pg_cluster_stop
    return 1
  fi
  # Trust on the socket and loopback, except the password role, which is
  # matched first and must give its password.
  pg_cluster_as_owner tee "$data/pg_hba.conf" >/dev/null <<'EOF'
local all all                          trust
host  all kes_password_user 127.0.0.1/32 scram-sha-256
host  all all               127.0.0.1/32 trust
EOF
  # Several test processes and server instances run at once: room for their pools.
  pg_cluster_as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$pg_cluster_dir'
max_connections = 400
shared_buffers = 128MB
password_encryption = 'scram-sha-256'
timezone = 'UTC'
log_min_messages = warning
log_checkpoints = off
max_parallel_workers_per_gather = 0
# As DEPLOY.md sets it: serializable writers track long reads row by row.
max_pred_locks_per_transaction = 1024
EOF
  # Each test makes and drops its own database: nothing needs to last.
  [ "${1:-}" = durable ] || pg_cluster_as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
max_wal_size = 2GB
checkpoint_timeout = 30min
autovacuum = off
jit = off
EOF
  # A port no socket holds; if another process takes it first, the start fails and the next one is tried.
  local started=0
  for _ in 1 2 3 4 5 6 7 8; do
    pg_cluster_port=$((20000 + RANDOM % 40000))
    pg_cluster_port_taken "$pg_cluster_port" && continue
    if pg_cluster_as_owner "$pg_cluster_bin/pg_ctl" -D "$data" -l "$log" -w -t 60 \
         -o "-p $pg_cluster_port" start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ "$started" -ne 1 ]; then
    tail -n 20 "$log" >&2 2>/dev/null
    echo "pg_cluster: the server did not start" >&2
    pg_cluster_stop
    return 1
  fi
  KES_TEST_PASSWORD_ROLE=kes_password_user
  KES_TEST_PASSWORD_ROLE_PASSWORD=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  if ! pg_cluster_psql -d postgres \
         -c "CREATE ROLE $KES_TEST_PASSWORD_ROLE LOGIN CREATEDB PASSWORD '$KES_TEST_PASSWORD_ROLE_PASSWORD'"; then
    echo "pg_cluster: could not create the password role" >&2
    pg_cluster_stop
    return 1
  fi
  export KES_TEST_DATABASE_URL="postgresql://postgres@127.0.0.1:$pg_cluster_port/postgres"
  export KES_TEST_PASSWORD_ROLE KES_TEST_PASSWORD_ROLE_PASSWORD
}

pg_cluster_new_database() {
  pg_cluster_psql -d postgres -c "CREATE DATABASE \"$1\"" || return 1
  echo "postgresql://postgres@127.0.0.1:$pg_cluster_port/$1"
}

# At exit: stop the cluster, then run the caller's own exit trap, if any.
pg_cluster_on_exit() {
  pg_cluster_stop
  local caller
  caller=$(trap -p EXIT)
  [ -z "$caller" ] || { eval "set -- $caller"; eval "$3"; }
}

pg_cluster_stop() {
  trap - EXIT INT TERM
  eval "${pg_cluster_caller_traps:-}"
  pg_cluster_caller_traps=""
  unset KES_TEST_DATABASE_URL KES_TEST_PASSWORD_ROLE KES_TEST_PASSWORD_ROLE_PASSWORD
  [ -n "$pg_cluster_dir" ] || return 0
  if [ -f "$pg_cluster_dir/data/postmaster.pid" ]; then
    # Immediate: nothing in it is kept, so there is nothing to write out.
    pg_cluster_as_owner "$pg_cluster_bin/pg_ctl" -D "$pg_cluster_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$pg_cluster_dir"
  pg_cluster_dir=""
}
