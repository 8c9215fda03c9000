#!/usr/bin/env bash
# The real program under Xvfb: it shows the main window, opens the timer window
# through the page, keeps running while either is open and ends when the last
# closes. A screenshot of each window goes to the artifacts folder.
set -uo pipefail
program=$1 work=$2 artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness_env.sh"
source "$here/webdriver.sh"
harness_env "$work"
mkdir -p "$artifacts"
failures=0

# A copy under the work folder, so the running program is found by its own path.
cp "$program" "$work/kestrum_desktop" && cp -r "$(dirname "$program")/ui" "$work/ui"
program="$work/kestrum_desktop"

wd_start "$program" "$work/webdriver.log" || { echo "FAIL: no WebDriver session"; tail -20 "$work/webdriver.log"; exit 1; }
trap wd_stop EXIT
pid=$(pgrep -xf "$program.*" | head -n 1)

window_id() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

main=$(window_id "Kestrum")
expect "main window" "$( [ -n "$main" ] && size_of "$main")" "1440x940"
expect "timer opened through the page" "$(wd_native open_compact_timer '{}')" '{"ok":null}'
sleep 2
timer=$(window_id "Kestrum · Timer")
expect "timer window" "$( [ -n "$timer" ] && size_of "$timer")" "480x460"
expect "second call creates no window" "$(wd_native open_compact_timer '{}')" '{"ok":null}'
expect "one timer window" "$(xdotool search --name '^Kestrum · Timer$' | wc -l)" "1"
[ -n "$main" ] && import -window "$main" "$artifacts/desktop-main.png"
[ -n "$timer" ] && import -window "$timer" "$artifacts/desktop-timer.png"

# Closing the main window leaves the program running with the timer window.
wd DELETE /window >/dev/null
sleep 1
expect "runs on with the timer window" "$(kill -0 "$pid" 2>/dev/null && echo running)" "running"
handles=$(wd GET /window/handles)
timer_handle=$(jq -r '.[0] // empty' <<<"$handles")
if [ -n "$timer_handle" ]; then
  wd POST /window "$(jq -n --arg h "$timer_handle" '{handle: $h}')" >/dev/null
  wd DELETE /window >/dev/null
fi
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
expect "ends with the last window" "$(kill -0 "$pid" 2>/dev/null && echo running || echo ended)" "ended"
exit $((failures > 0))
