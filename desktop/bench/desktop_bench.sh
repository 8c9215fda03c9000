#!/usr/bin/env bash
# Desktop figures of the real program under Xvfb (release build), each beside a
# bare GTK + WebKitGTK window loading a one-line page (bare_webview), measured
# in the same run so that the machine's load weighs on both alike:
#   bench desktop-first-load-ms: from process start to the main page's load
#     event (--bench-first-load), the median of several runs, alternating with
#     the bare window's runs (desktop-bare-first-load-ms); their quotient is
#     desktop-first-load-ratio;
#   bench desktop-idle-pss-mib: memory of the program plus its WebKit web and
#     network processes after 30 seconds idle, as the sum of their PSS
#     (proportional set size: shared pages are split among the processes that
#     share them, so the libraries all three map are not counted three times);
#     over the bare window's (desktop-bare-idle-pss-mib) it is
#     desktop-idle-memory-ratio.
# Both are taken on the reconnect screen (no workspace listening), and again
# signed in to the demo workspace of a local release server over HTTPS
# (desktop-signed-in-first-load-ms, desktop-signed-in-idle-pss-mib and its
# ratio). Each figure is followed by a line with its runs and the load
# average, since a shared machine inflates them.
# Usage: desktop_bench.sh <program> <work folder> <bare_webview> <kestrum-server>
set -uo pipefail
program=$1 work=$2 bare=$3 server=$4
here=$(cd "$(dirname "$0")" && pwd)
runs=${KES_BENCH_RUNS:-7}
idle_seconds=${KES_BENCH_IDLE_SECONDS:-30}

if [ -z "${KES_BENCH_INNER:-}" ]; then
  KES_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

source "$here/../tests/gui/harness_env.sh"
harness_env "$work"
# A release build accepts only an https workspace; nothing is listening here,
# so the page shows its reconnect screen as it does offline.
offline=(KESTRUM_API_URL=https://127.0.0.1:9)

pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; }
trap cleanup EXIT

load_average() { cut -d' ' -f1-3 /proc/loadavg; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The process and all its descendants.
tree_of() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid"); do tree_of "$child"; done
}

# One first load: milliseconds from start to the load event, then to the commit.
# Usage: load_once NAME ENV... -- PROGRAM
load_once() {
  local name=$1 out start loaded committed
  shift
  out="$work/first-load-$name-$RANDOM.log"
  start=$(date +%s%N)
  env "$@" --bench-first-load >"$out" 2>&1
  loaded=$(awk '/^loaded-at-ns / {print $2}' "$out")
  committed=$(awk '/^committed-at-ns / {print $2}' "$out")
  if [ -z "$loaded" ]; then
    echo "desktop bench: a $name run did not report its load (log: $out)" >&2
    tail -n 20 "$out" >&2
    exit 1
  fi
  echo "$(((loaded - start) / 1000000)) $(((${committed:-$loaded} - start) / 1000000))"
}

# PSS, RSS and private sums in KiB of a program idle for idle_seconds, and its
# processes with their PSS in MiB. Usage: idle_memory NAME ENV... PROGRAM
idle_memory() {
  local name=$1 main tree p pss=0 rss=0 uss=0 names=() process_pss
  shift
  env "$@" >"$work/idle-$name.log" 2>&1 &
  main=$!
  pids+=("$main")
  sleep "$idle_seconds"
  if ! kill -0 "$main" 2>/dev/null; then
    echo "desktop bench: $name ended while idle (log: $work/idle-$name.log)" >&2
    exit 1
  fi
  tree=($(tree_of "$main"))
  pids+=("${tree[@]}")
  for p in "${tree[@]}"; do
    [ -r "/proc/$p/smaps_rollup" ] || continue
    process_pss=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup")
    names+=("$(cat "/proc/$p/comm") $(((process_pss + 512) / 1024))")
    pss=$((pss + process_pss))
    rss=$((rss + $(awk '/^Rss:/ {print $2}' "/proc/$p/smaps_rollup")))
    uss=$((uss + $(awk '/^Private_(Clean|Dirty):/ {n += $2} END {print n}' "/proc/$p/smaps_rollup")))
  done
  for p in "${tree[@]}"; do kill "$p" 2>/dev/null; done
  wait "$main" 2>/dev/null
  echo "$pss $rss $uss $(IFS=,; echo "${names[*]}" | sed 's/,/, /g')"
}

mib() { echo $((($1 + 512) / 1024)); }

# The local release server with a throwaway authority, and a demo token.
start_server() {
  local tls="$work/tls" log="$work/server.log" attempt
  mkdir -p "$tls"
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$tls/ca.key" \
    -out "$tls/ca.pem" -days 2 -subj "/CN=Kestrum bench authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null &&
  openssl req -x509 -new -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
    -nodes -keyout "$tls/key.pem" -out "$tls/cert.pem" -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null || { echo "desktop bench: no certificate" >&2; exit 1; }
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    : >"$log"
    "$server" --listen 127.0.0.1 --port "$port" --app-url "https://localhost:$port" --data "$work/server-data" \
      --ui "$(dirname "$program")/ui" --tls-cert "$tls/cert.pem" --tls-key "$tls/key.pem" --demo \
      >/dev/null 2>"$log" &
    server_pid=$!
    until grep -q 'listening on' "$log" || ! kill -0 "$server_pid" 2>/dev/null; do sleep 0.1; done
    kill -0 "$server_pid" 2>/dev/null && break
  done
  pids+=("$server_pid")
  signed_in=(KESTRUM_API_URL="https://localhost:$port" KESTRUM_APP_URL="https://localhost:$port"
             KESTRUM_CA_FILE="$tls/ca.pem")
  local token
  token=$(curl -sS --fail --cacert "$tls/ca.pem" -X POST -H 'Content-Type: application/json' -d '{}' \
    "https://localhost:$port/api/demo/sign-in" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  [ -n "$token" ] || { cat "$log" >&2; echo "desktop bench: no demo sign-in" >&2; exit 1; }
  signed_in+=(KESTRUM_TOKEN="$token")
}
start_server

# First loads, the three kinds taken in turn.
kestrum_ms=() kestrum_committed=() bare_ms=() bare_committed=() signed_ms=() signed_committed=()
for i in $(seq "$runs"); do
  read -r loaded committed < <(load_once kestrum "${offline[@]}" "$program") || exit 1
  kestrum_ms+=("$loaded") kestrum_committed+=("$committed")
  read -r loaded committed < <(load_once bare "$bare") || exit 1
  bare_ms+=("$loaded") bare_committed+=("$committed")
  read -r loaded committed < <(load_once signed-in "${signed_in[@]}" "$program") || exit 1
  signed_ms+=("$loaded") signed_committed+=("$committed")
done
kestrum_median=$(median "${kestrum_ms[@]}") bare_median=$(median "${bare_ms[@]}") signed_median=$(median "${signed_ms[@]}")
echo "bench desktop-first-load-ms: $kestrum_median ms"
echo "  first-load runs (ms): ${kestrum_ms[*]}; page committed at $(median "${kestrum_committed[@]}") ms (median); load average $(load_average)"
echo "bench desktop-bare-first-load-ms: $bare_median ms"
echo "  bare window runs (ms): ${bare_ms[*]}; committed at $(median "${bare_committed[@]}") ms (median)"
echo "bench desktop-first-load-ratio: $(ratio "$kestrum_median" "$bare_median")"
echo "bench desktop-signed-in-first-load-ms: $signed_median ms"
echo "  signed-in runs (ms): ${signed_ms[*]}; committed at $(median "${signed_committed[@]}") ms (median); load average $(load_average)"

# Idle memory, one program at a time so that none shares the others' pages.
read -r kestrum_pss kestrum_rss kestrum_uss kestrum_names < <(idle_memory kestrum "${offline[@]}" "$program") || exit 1
read -r bare_pss bare_rss bare_uss bare_names < <(idle_memory bare "$bare") || exit 1
read -r signed_pss signed_rss signed_uss signed_names < <(idle_memory signed-in "${signed_in[@]}" "$program") || exit 1
[ -n "${kestrum_pss:-}" ] && [ -n "${bare_pss:-}" ] && [ -n "${signed_pss:-}" ] || { echo "desktop bench: no idle figures" >&2; exit 1; }
# The signed-in window really showed the workspace: its page read the snapshot.
grep -q ' GET /api/v1/snapshot 200 ' "$work/server.log" ||
  { echo "desktop bench: the signed-in window never loaded the workspace (log: $work/server.log)" >&2; exit 1; }
echo "bench desktop-idle-pss-mib: $(mib "$kestrum_pss") MiB"
echo "  idle memory after ${idle_seconds} s: PSS sum, processes (MiB): $kestrum_names; RSS sum $(mib "$kestrum_rss") MiB, private (USS) sum $(mib "$kestrum_uss") MiB; load average $(load_average)"
echo "bench desktop-bare-idle-pss-mib: $(mib "$bare_pss") MiB"
echo "  bare window: $bare_names; RSS sum $(mib "$bare_rss") MiB, private (USS) sum $(mib "$bare_uss") MiB"
echo "bench desktop-idle-memory-ratio: $(ratio "$kestrum_pss" "$bare_pss")"
echo "bench desktop-signed-in-idle-pss-mib: $(mib "$signed_pss") MiB"
echo "  signed in: $signed_names; RSS sum $(mib "$signed_rss") MiB, private (USS) sum $(mib "$signed_uss") MiB; load average $(load_average)"
echo "bench desktop-signed-in-idle-memory-ratio: $(ratio "$signed_pss" "$bare_pss")"
exit 0
