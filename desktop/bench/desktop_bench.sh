#!/usr/bin/env bash
# Desktop figures of the real program under Xvfb (release build):
#   bench desktop-first-load-ms: from process start to the main page's load
#     event (--bench-first-load), the median of several runs, with the median
#     time at which the page was committed (its first bytes arrived, so the web
#     process was up): before it is start-up, after it the page itself;
#   bench desktop-idle-rss-mib: memory of the program plus its WebKit web and
#     network processes after 30 seconds idle, as the sum of their PSS
#     (proportional set size: shared pages are split among the processes that
#     share them, so the libraries all three map are not counted three times).
# Each figure is followed by a line with its runs and the load average, since a
# shared machine inflates them. Usage: desktop_bench.sh <program> <work folder>
set -uo pipefail
program=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
runs=${KES_BENCH_RUNS:-7}
idle_seconds=${KES_BENCH_IDLE_SECONDS:-30}

if [ -z "${KES_BENCH_INNER:-}" ]; then
  KES_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
fi

source "$here/../tests/gui/harness_env.sh"
harness_env "$work"
# A release build accepts only an https workspace; nothing is listening there,
# so the page shows its reconnect screen as it does offline.
export KESTRUM_API_URL=https://127.0.0.1:9

pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; }
trap cleanup EXIT

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# The process and all its descendants.
tree_of() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid"); do tree_of "$child"; done
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }

# First load.
times=() committed_times=()
for i in $(seq "$runs"); do
  out="$work/first-load-$i.log"
  start=$(date +%s%N)
  timeout 60 "$program" --bench-first-load >"$out" 2>&1
  loaded=$(awk '/^loaded-at-ns / {print $2}' "$out")
  committed=$(awk '/^committed-at-ns / {print $2}' "$out")
  if [ -z "$loaded" ]; then
    echo "desktop bench: run $i did not report its load (log: $out)" >&2
    tail -n 20 "$out" >&2
    exit 1
  fi
  times+=($(((loaded - start) / 1000000)))
  committed_times+=($(((${committed:-$loaded} - start) / 1000000)))
done
echo "bench desktop-first-load-ms: $(median "${times[@]}") ms"
echo "  first-load runs (ms): ${times[*]}; page committed at $(median "${committed_times[@]}") ms (median); load average $(load_average)"

# Idle memory.
"$program" >"$work/idle.log" 2>&1 &
main=$!
pids+=("$main")
sleep "$idle_seconds"
if ! kill -0 "$main" 2>/dev/null; then
  echo "desktop bench: the program ended while idle (log: $work/idle.log)" >&2
  exit 1
fi
tree=($(tree_of "$main"))
pids+=("${tree[@]}")
pss_kib=0 rss_kib=0 uss_kib=0 names=()
for p in "${tree[@]}"; do
  [ -r "/proc/$p/smaps_rollup" ] || continue
  process_pss_kib=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup")
  names+=("$(cat "/proc/$p/comm") $(((process_pss_kib + 512) / 1024))")
  pss_kib=$((pss_kib + process_pss_kib))
  rss_kib=$((rss_kib + $(awk '/^Rss:/ {print $2}' "/proc/$p/smaps_rollup")))
  uss_kib=$((uss_kib + $(awk '/^Private_(Clean|Dirty):/ {n += $2} END {print n}' "/proc/$p/smaps_rollup")))
done
echo "bench desktop-idle-rss-mib: $(((pss_kib + 512) / 1024)) MiB"
echo "  idle memory after ${idle_seconds} s: PSS sum, processes (MiB): $(IFS=,; echo "${names[*]}" | sed 's/,/, /g'); RSS sum $(((rss_kib + 512) / 1024)) MiB, private (USS) sum $(((uss_kib + 512) / 1024)) MiB; load average $(load_average)"
kill "$main" 2>/dev/null
wait "$main" 2>/dev/null
exit 0
