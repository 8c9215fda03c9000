# WebDriver helpers for the desktop's end-to-end tests: WebKitWebDriver starts
# the real program (a testing build, with --automation) and the tests talk to it
# over loopback HTTP. Sourced; needs curl and jq.

wd_port=${WD_PORT:-$((20000 + RANDOM % 20000))}
wd_url="http://127.0.0.1:$wd_port"

# wd_start <program> <log>: starts the driver and a session; sets wd_session.
wd_start() {
  local program=$1 log=$2
  WebKitWebDriver --port="$wd_port" >"$log" 2>&1 &
  wd_pid=$!
  for _ in $(seq 50); do curl -sf "$wd_url/status" >/dev/null && break; sleep 0.1; done
  local caps
  caps=$(jq -n --arg bin "$program" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: []}}}}')
  wd_session=$(curl -sf --max-time 60 -X POST -d "$caps" "$wd_url/session" | jq -r '.value.sessionId')
  [ -n "$wd_session" ] && [ "$wd_session" != null ]
}

# wd <method> <path> [json]: one command of the session; prints its value.
wd() {
  local method=$1 path=$2 body=${3:-}
  if [ -n "$body" ]; then
    curl -s --max-time 30 -X "$method" -d "$body" "$wd_url/session/$wd_session$path" | jq -c '.value'
  else
    curl -s --max-time 30 -X "$method" "$wd_url/session/$wd_session$path" | jq -c '.value'
  fi
}

# wd_native <command> <args-json>: calls a native command from the page and
# prints {"ok": value} or {"error": message}.
wd_native() {
  local script='const [command, args, done] = arguments;
    window.__KESTRUM_NATIVE__.invoke(command, args).then((v) => done({ ok: v }), (e) => done({ error: e }));'
  wd POST /execute/async "$(jq -n --arg s "$script" --arg c "$1" --argjson a "$2" '{script: $s, args: [$c, $a]}')"
}

wd_stop() {
  curl -s --max-time 10 -X DELETE "$wd_url/session/$wd_session" >/dev/null || true
  kill "$wd_pid" 2>/dev/null || true
  wait "$wd_pid" 2>/dev/null || true
}

# expect <name> <actual> <expected>
expect() {
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got $2, expected $3"; failures=$((failures + 1)); fi
}
