#!/usr/bin/env bash
# The Development screen end to end on the real program: demo sign-in, a real
# Git repository approved and connected, file changes observed, the session
# sent by the sync loop and approved into a time entry (e2e/desktop/). Runs
# under xvfb-run inside a private keyring, which keeps the demo's device token.
set -uo pipefail
program=$1 server=$2 work=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$here/harness_env.sh"
harness_env "$work"
mkdir -p "$artifacts"
if [ -f "$(dirname "$program")/ui/placeholder.css" ]; then
  echo "FAIL: the program has no user interface beside it; build it first (npm run build, then the desktop build)"
  exit 1
fi
cd "$root" && KES_DESKTOP_BIN=$program KES_SERVER_BIN=$server KES_ARTIFACTS=$artifacts \
  node --test --test-reporter=tap e2e/desktop/development.test.mjs
