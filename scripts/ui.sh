# Shared by the scripts: install, check, test and build the user interface
# (the React single-page app at the repository root; its build goes to dist/).
# Source after lib.sh.

# Vite 8 needs npm 11 to install its native bundler; older images ship npm 10.
ui_npm_ready() {
  local major
  major=$(npm --version 2>/dev/null | cut -d. -f1)
  if [ -z "$major" ]; then
    echo "ui: npm is missing (Node.js 20.19 or later with npm is required)"
    return 1
  fi
  if [ "$major" -lt 11 ]; then
    echo "ui: upgrading npm $(npm --version) to 11"
    npm install -g npm@11 >"$root/build/ui-npm-upgrade.log" 2>&1 || {
      tail -n 20 "$root/build/ui-npm-upgrade.log"; return 1; }
  fi
}

# ui_install: npm ci, skipped while node_modules matches package-lock.json.
ui_install() {
  mkdir -p "$root/build"
  ui_npm_ready || return 1
  local stamp="$root/node_modules/.package-lock.json"
  if [ -f "$stamp" ] && [ "$stamp" -nt "$root/package-lock.json" ]; then
    return 0
  fi
  echo "ui: npm ci"
  (cd "$root" && npm ci --no-audit --no-fund) >"$root/build/ui-install.log" 2>&1 || {
    tail -n 40 "$root/build/ui-install.log"; echo "ui: npm ci failed (log: build/ui-install.log)"; return 1; }
}

# ui_build: writes dist/ and prints the bundle figures.
ui_build() {
  echo "build: ui"
  (cd "$root" && npx vite build) >"$root/build/ui-build.log" 2>&1 || {
    tail -n 40 "$root/build/ui-build.log"; echo "build: ui failed (log: build/ui-build.log)"; return 1; }
  node "$root/scripts/ui-bundle-size.mjs"
}

# ui_tests: typecheck, unit and component tests and the build (dist/); sets
# ui_built=1 when the build succeeded and adds to the caller's passed_total /
# failed_total / failed.
ui_tests() {
  local out="$root/build/ui-vitest.json"
  if ! ui_install; then failed=1; failed_total=$((failed_total + 1)); return; fi
  echo "test: ui typecheck"
  if (cd "$root" && npx tsc --noEmit -p tsconfig.json) >"$root/build/ui-typecheck.log" 2>&1; then
    passed_total=$((passed_total + 1))
  else
    tail -n 40 "$root/build/ui-typecheck.log"; echo "test: ui typecheck FAILED"
    failed=1; failed_total=$((failed_total + 1))
  fi
  echo "test: ui vitest"
  rm -f "$out"
  (cd "$root" && npx vitest run --reporter=dot --reporter=json --outputFile.json="$out") >"$root/build/ui-vitest.log" 2>&1
  local vitest_rc=$?
  local counts
  counts=$(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests+" "+r.numFailedTests)' "$out" 2>/dev/null)
  if [ -z "$counts" ]; then
    tail -n 60 "$root/build/ui-vitest.log"; echo "test: ui vitest did not report"
    failed=1; failed_total=$((failed_total + 1))
  else
    local ok bad
    read -r ok bad <<<"$counts"
    passed_total=$((passed_total + ok))
    failed_total=$((failed_total + bad))
    if [ "$bad" -ne 0 ] || [ "$vitest_rc" -ne 0 ]; then
      tail -n 80 "$root/build/ui-vitest.log"; echo "test: ui vitest FAILED"; failed=1
    fi
  fi
  if ui_build; then
    passed_total=$((passed_total + 1))
    ui_built=1
  else
    failed=1; failed_total=$((failed_total + 1))
  fi
}

# ui_e2e: the browser end-to-end suites against the debug build's kestrum-server;
# adds to the caller's totals. Screenshots go to artifacts/ui-e2e/.
ui_e2e() {
  local log="$root/build/ui-e2e.log"
  echo "test: ui e2e"
  (cd "$root" && KES_SERVER_BIN="$root/build/debug/bin/kestrum-server" \
    node --test --test-concurrency=1 --test-reporter=tap e2e/*.test.mjs) >"$log" 2>&1
  local rc=$? ok bad skipped
  ok=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  skipped=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  if [ -z "$ok" ] || [ -z "$bad" ]; then
    tail -n 60 "$log"; echo "test: ui e2e did not report"
    failed=1; failed_total=$((failed_total + 1)); return
  fi
  # No browser suite skips itself on purpose: a skip is a test that did not run.
  if [ "${skipped:-0}" -ne 0 ]; then
    echo "test: ui e2e skipped $skipped:"; grep -E '^ *ok .*# SKIP' "$log"
    bad=$((bad + skipped))
  fi
  passed_total=$((passed_total + ok))
  failed_total=$((failed_total + bad))
  if [ "$bad" -ne 0 ] || [ "$rc" -ne 0 ]; then
    grep -B2 -A14 '^ *not ok' "$log" | head -n 120; echo "test: ui e2e FAILED (log: build/ui-e2e.log)"; failed=1
  else
    echo "test: ui e2e: $ok passed (screenshots: artifacts/ui-e2e/)"
  fi
}
