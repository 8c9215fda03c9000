#!/usr/bin/env bash
# The real program under Xvfb: it shows the main window, opens the timer window
# through the page (once, however often it is asked) in the main window's web
# process, keeps running while either window is open and ends when the last one
# closes. A screenshot of each window goes to the artifacts folder.
set -uo pipefail
program=$1 work=$2 artifacts=$3 closer=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness_env.sh"
source "$here/webdriver.sh"
harness_env "$work"
mkdir -p "$artifacts"
failures=0

trap wd_stop EXIT
wd_start "$program" "$work/webdriver.log" || { echo "FAIL: no WebDriver session"; tail -20 "$work/webdriver.log"; exit 1; }
pid=$wd_program_pid

windows_named() { xdotool search --name "^$1\$" 2>/dev/null; }
window_id() { windows_named "$1" | head -n 1; }
size_of() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
min_size_of() { xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p'; }
has_icon() { xprop -id "$1" -f _NET_WM_ICON 32c ' = $0 $1\n' _NET_WM_ICON | grep -q '= 256 256$' && echo icon || echo none; }
kept_above() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && echo above || echo normal; }
running() { kill -0 "$pid" 2>/dev/null && echo running || echo ended; }
timer_shown() { [ -n "$(window_id 'Kestrum · Timer')" ]; }
timer_gone() { [ -z "$(window_id 'Kestrum · Timer')" ]; }
# Closing a window as the window manager does for its close button.
close_window() { "$closer" "$1"; }

main=$(window_id "Kestrum")
expect "main window" "$( [ -n "$main" ] && size_of "$main")" "1440x940"
expect "main window minimum" "$( [ -n "$main" ] && min_size_of "$main")" "760x600"
expect "main window not kept above" "$( [ -n "$main" ] && kept_above "$main")" "normal"
expect "window icon" "$( [ -n "$main" ] && has_icon "$main")" "icon"
[ -n "$main" ] && import -window "$main" "$artifacts/desktop-main.png"

expect "timer opened through the page" "$(wd_native open_compact_timer '{}')" '{"ok":null}'
wait_for 10 timer_shown
timer=$(window_id "Kestrum · Timer")
expect "timer window" "$( [ -n "$timer" ] && size_of "$timer")" "480x460"
expect "timer window minimum" "$( [ -n "$timer" ] && min_size_of "$timer")" "360x380"
expect "timer window kept above" "$( [ -n "$timer" ] && kept_above "$timer")" "above"
# The timer's page runs in the main window's web process: no second one starts.
expect "one web process for both windows" "$(pgrep -P "$pid" -x WebKitWebProces | wc -l)" "1"
expect "second call answers" "$(wd_native open_compact_timer '{}')" '{"ok":null}'
# The command answers once any window it makes exists, so the program's own
# list of browsing contexts would already hold a second timer.
expect "still one timer window" "$(wd GET /window/handles | jq length) $(windows_named 'Kestrum · Timer' | wc -l)" "2 1"
[ -n "$timer" ] && import -window "$timer" "$artifacts/desktop-timer.png"
# The timer window shows the app's timer route.
main_handle=$(wd GET /window | jq -r '.')
timer_handle=$(wd GET /window/handles | jq -r --arg m "$main_handle" '[.[] | select(. != $m)][0] // empty')
if [ -n "$timer_handle" ]; then
  wd POST /window "$(jq -n --arg h "$timer_handle" '{handle: $h}')" >/dev/null
  expect "timer route" "$(wd GET /url)" '"kestrum://app/timer"'
  wd POST /window "$(jq -n --arg h "$main_handle" '{handle: $h}')" >/dev/null
else
  expect "timer route" "no browsing context" '"kestrum://app/timer"'
fi

# A closed timer window is replaced by a fresh one on the next call.
[ -n "$timer" ] && close_window "$timer"
wait_for 10 timer_gone
expect "timer closed, program runs on" "$(running)" "running"
expect "reopened through the page" "$(wd_native open_compact_timer '{}')" '{"ok":null}'
wait_for 10 timer_shown
timer=$(window_id "Kestrum · Timer")
expect "reopened timer window" "$( [ -n "$timer" ] && size_of "$timer")" "480x460"

# Closing the main window leaves the program running with the timer window;
# closing that too ends it.
main_gone() { [ -z "$(window_id 'Kestrum')" ]; }
[ -n "$main" ] && close_window "$main"
wait_for 10 main_gone
# Still answering, with the timer's page as its one browsing context.
expect "runs on with the timer window" "$(running) $(wd GET /window/handles | jq length)" "running 1"
[ -n "$timer" ] && close_window "$timer"
wait_for 10 [ "$(running)" = ended ]
expect "ends with the last window" "$(running)" "ended"
exit $((failures > 0))
