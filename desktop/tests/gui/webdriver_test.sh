#!/usr/bin/env bash
# Drives the real program through WebDriver: reads the page's title, calls native
# commands from the page and reads their answers, and tries to leave the app.
# Runs under xvfb-run.
set -uo pipefail
program=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness_env.sh"
source "$here/webdriver.sh"
harness_env "$work"
failures=0

trap wd_stop EXIT
wd_start "$program" "$work/webdriver.log" || { echo "FAIL: no WebDriver session"; tail -20 "$work/webdriver.log"; exit 1; }

expect "title" "$(wd GET /title)" '"Kestrum"'
expect "marker" "$(wd POST /execute/sync '{"script":"return window.__KESTRUM_DESKTOP__","args":[]}')" 'true'
expect "no workspace loaded yet" "$(wd_native tracking_state '{"workspaceId":"w1"}')" \
  '{"error":"Open your authenticated workspace before viewing local activity."}'
expect "refused link" "$(wd_native open_url '{"url":"mailto:someone@example.com"}')" \
  '{"error":"External destination is not on the trusted list."}'
expect "unknown command" "$(wd_native Open_url '{}')" '{"error":"Unknown command \"Open_url\""}'
expect "argument error" "$(wd_native tracking_state '{}')" \
  '{"error":"Command tracking_state: missing argument \"workspaceId\""}'

# The window stays on the application's pages: another origin is refused (the
# driver gives up waiting for the load), a route of the app is followed.
wd POST /timeouts '{"pageLoad":3000}' >/dev/null
wd POST /url '{"url":"http://127.0.0.1:9/elsewhere"}' >/dev/null
expect "navigation away refused" "$(wd GET /url)" '"kestrum://app/"'
wd POST /url '{"url":"kestrum://app/settings"}' >/dev/null
expect "navigation inside the app" "$(wd GET /url)" '"kestrum://app/settings"'
expect "marker on the new page" "$(wd POST /execute/sync '{"script":"return window.__KESTRUM_DESKTOP__","args":[]}')" 'true'
exit $((failures > 0))
