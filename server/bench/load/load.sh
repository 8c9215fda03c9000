#!/usr/bin/env bash
# The release server under wrk: 30 s at 64 connections on a mix of snapshot
# reads and entry writes against fresh demo workspaces on loopback. Prints
# "bench NAME-rps", "bench NAME-p99-ms" and "bench NAME-errors" (non-2xx answers
# plus socket errors), NAME being server-load unless KES_LOAD_NAME says.
# KES_LOAD_DATABASE_URL runs the servers on that (empty) PostgreSQL database
# instead of SQLite; KES_LOAD_INSTANCES=N starts N servers on it and splits the
# connections and wrk's threads evenly between them (the rate is their sum, the
# p99 the worst of theirs). KES_LOAD_CPUS ("LIST LIST …", one taskset CPU list
# per server) and KES_LOAD_WRK_CPUS hold each server and wrk to cores of their
# own, as servers on machines of their own would be.
# Usage: load.sh SERVER_BINARY
set -euo pipefail
server=$1
here=$(cd "$(dirname "$0")" && pwd)
name=${KES_LOAD_NAME:-server-load}
instances=${KES_LOAD_INSTANCES:-1}
work=$(mktemp -d)
pids=()
wrk_pids=()
stop_servers() {
  local pid
  for pid in "${wrk_pids[@]}" "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_servers; rm -rf "$work"' EXIT
database=()
[ -z "${KES_LOAD_DATABASE_URL:-}" ] || database=(--database "$KES_LOAD_DATABASE_URL")

read -r -a server_cpus <<<"${KES_LOAD_CPUS:-}"
held() {  # held CPUS COMMAND…: the command on those cores, or anywhere without them
  # exec: run in the background, the command keeps the job's process id, so it is what gets killed.
  local cpus=$1; shift
  if [ -n "$cpus" ]; then exec taskset -c "$cpus" "$@"; else exec "$@"; fi
}
ports=()
for i in $(seq "$instances"); do
  # Made before the server starts, so reading it cannot come first.
  : >"$work/server-$i.log"
  held "${server_cpus[$((i - 1))]:-}" "$server" --port 0 --data "$work/data" "${database[@]}" --demo --quiet --ui "$work/no-ui" 2>"$work/server-$i.log" &
  pids+=($!)
  port=""
  for _ in $(seq 200); do
    port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server-$i.log")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { cat "$work/server-$i.log" >&2; echo "load: server $i did not start" >&2; exit 1; }
  ports+=("$port")
done
base="http://127.0.0.1:${ports[0]}"
# The mix spreads over KES_LOAD_WORKSPACES demo workspaces (one unless said;
# a hosted server carries many), each "token project".
workspaces=""
for _ in $(seq "${KES_LOAD_WORKSPACES:-1}"); do
  token=$(curl -sf -X POST -H 'Content-Type: application/json' -d '{}' "$base/api/demo/sign-in" |
    sed -n 's/.*"token":"\([^"]*\)".*/\1/p') || true  # a refused sign-in is told just below
  project=$(curl -sf -H "Authorization: Bearer $token" "$base/api/v1/snapshot?from=2026-12-01&to=2027-01-01" |
    grep -o '"projects":\[{[^}]*' | grep -o '"id":"[^"]*"' | head -1 | cut -d'"' -f4) || true
  [ -n "$token" ] && [ -n "$project" ] || { echo "load: no demo workspace" >&2; exit 1; }
  workspaces="$workspaces$token $project "
done

# One wrk per server, all at once; KES_LOAD_RUN keeps their idempotency keys apart.
for i in $(seq "$instances"); do
  KES_LOAD_WORKSPACE_LIST=$workspaces KES_LOAD_RUN=$i \
    held "${KES_LOAD_WRK_CPUS:-}" wrk -t$((4 / instances > 0 ? 4 / instances : 1)) -c$((64 / instances)) -d"${KES_LOAD_SECONDS:-30}"s --latency \
    -s "$here/mix.lua" "http://127.0.0.1:${ports[$((i - 1))]}" >"$work/wrk-$i.txt" &
  wrk_pids+=($!)
done
wrk_failed=0
for pid in "${wrk_pids[@]}"; do wait "$pid" || wrk_failed=1; done
cat "$work"/wrk-*.txt >&2
[ "$wrk_failed" = 0 ] || { echo "load: wrk failed" >&2; exit 1; }
rps=$(awk '/^Requests\/sec:/ {sum += $2} END {printf "%.2f", sum}' "$work"/wrk-*.txt)
p99=$(awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us$/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v=v*1000}; if (v + 0 > worst) worst = v + 0} END {printf "%.1f", worst}' "$work"/wrk-*.txt)
non2xx=$(awk '/Non-2xx or 3xx responses:/ {sum += $NF} END {print sum + 0}' "$work"/wrk-*.txt)
socket=$(awk '/Socket errors:/ {gsub(",",""); sum += $4+$6+$8+$10} END {print sum + 0}' "$work"/wrk-*.txt)
echo "bench $name-rps: ${rps} requests/s"
echo "bench $name-p99-ms: ${p99} ms"
echo "bench $name-errors: $((non2xx + socket)) requests"
