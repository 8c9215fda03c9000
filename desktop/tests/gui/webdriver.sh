# WebDriver helpers for the desktop's end-to-end tests: WebKitWebDriver starts
# the real program (a testing build, with --automation) and the tests talk to it
# over loopback HTTP. Sourced; needs curl and jq. Call wd_stop on exit (trap):
# it ends the session, the driver and the program, whatever state they are in.

wd_pid='' wd_session='' wd_program_pid=''

# wd_start <program> <log>: starts the driver and a session; sets wd_session and
# wd_program_pid. Retries on another port if the first one is taken.
wd_start() {
  local program=$1 log=$2 caps
  caps=$(jq -n --arg bin "$program" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
  for _ in 1 2 3; do
    wd_port=$((20000 + RANDOM % 20000))
    wd_url="http://127.0.0.1:$wd_port"
    WebKitWebDriver --port="$wd_port" >>"$log" 2>&1 &
    wd_pid=$!
    for _ in $(seq 50); do curl -sf --max-time 2 "$wd_url/status" >/dev/null && break; sleep 0.1; done
    if kill -0 "$wd_pid" 2>/dev/null && curl -sf --max-time 2 "$wd_url/status" >/dev/null; then
      wd_session=$(curl -sf --max-time 60 -X POST -d "$caps" "$wd_url/session" | jq -r '.value.sessionId // empty')
      # The program is the driver's child.
      wd_program_pid=$(pgrep -P "$wd_pid" | head -n 1)
      [ -n "$wd_session" ] && return 0
      return 1
    fi
    wd_kill_driver
  done
  return 1
}

wd_kill_driver() {
  [ -n "$wd_pid" ] || return 0
  kill "$wd_pid" 2>/dev/null
  wait "$wd_pid" 2>/dev/null
  wd_pid=''
}

wd_stop() {
  [ -n "$wd_session" ] && curl -s --max-time 10 -X DELETE "$wd_url/session/$wd_session" >/dev/null
  wd_session=''
  wd_kill_driver
  if [ -n "$wd_program_pid" ]; then
    kill "$wd_program_pid" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$wd_program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$wd_program_pid" 2>/dev/null
    wd_program_pid=''
  fi
  return 0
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

# expect <name> <actual> <expected>
expect() {
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got $2, expected $3"; failures=$((failures + 1)); fi
}

# wait_for <seconds> <command...>: runs the command until it succeeds.
wait_for() {
  local tries=$(($1 * 10)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
