#!/usr/bin/env bash
# Drives the real program through WebDriver: reads the page's title, calls a
# native command from the page and reads its answer. Runs under xvfb-run.
set -uo pipefail
program=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness_env.sh"
source "$here/webdriver.sh"
harness_env "$work"
failures=0

wd_start "$program" "$work/webdriver.log" || { echo "FAIL: no WebDriver session"; tail -20 "$work/webdriver.log"; exit 1; }
trap wd_stop EXIT

expect "title" "$(wd GET /title)" '"Kestrum"'
expect "marker" "$(wd POST /execute/sync '{"script":"return window.__KESTRUM_DESKTOP__","args":[]}')" 'true'
expect "refused link" "$(wd_native open_url '{"url":"mailto:someone@example.com"}')" \
  '{"error":"External destination is not on the trusted list."}'
expect "unknown command" "$(wd_native Open_url '{}')" '{"error":"Unknown command \"Open_url\""}'
expect "argument error" "$(wd_native tracking_state '{}')" \
  '{"error":"Command tracking_state: missing argument \"workspaceId\""}'
exit $((failures > 0))
