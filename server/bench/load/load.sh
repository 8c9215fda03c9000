#!/usr/bin/env bash
# The release server under wrk: 30 s at 64 connections on a mix of snapshot
# reads and entry writes against a fresh demo workspace on loopback. Prints
# "bench server-load-rps", "bench server-load-p99-ms" and "bench server-load-errors"
# (non-2xx answers plus socket errors).
# Usage: load.sh SERVER_BINARY
set -euo pipefail
server=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" --port 0 --data "$work/data" --demo --quiet --ui "$work/no-ui" 2>"$work/server.log" &
pid=$!
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "${port:-}" ] || { echo "load: the server did not start" >&2; exit 1; }
base="http://127.0.0.1:$port"
token=$(curl -sf -X POST -H 'Content-Type: application/json' -d '{}' "$base/api/demo/sign-in" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
project=$(curl -sf -H "Authorization: Bearer $token" "$base/api/v1/snapshot?from=2026-12-01&to=2027-01-01" |
  grep -o '"projects":\[{[^}]*' | grep -o '"id":"[^"]*"' | head -1 | cut -d'"' -f4)
[ -n "$token" ] && [ -n "$project" ] || { echo "load: no demo workspace" >&2; exit 1; }
KES_LOAD_TOKEN=$token KES_LOAD_PROJECT=$project \
  wrk -t4 -c64 -d"${KES_LOAD_SECONDS:-30}"s --latency -s "$here/mix.lua" "$base" >"$work/wrk.txt"
cat "$work/wrk.txt" >&2
rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.txt")
p99=$(awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us$/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v=v*1000}; printf "%.1f", v}' "$work/wrk.txt")
non2xx=$(awk '/Non-2xx or 3xx responses:/ {print $NF}' "$work/wrk.txt")
socket=$(awk '/Socket errors:/ {gsub(",",""); print $4+$6+$8+$10}' "$work/wrk.txt")
echo "bench server-load-rps: ${rps} requests/s"
echo "bench server-load-p99-ms: ${p99} ms"
echo "bench server-load-errors: $(( ${non2xx:-0} + ${socket:-0} )) requests"
