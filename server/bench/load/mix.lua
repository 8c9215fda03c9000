-- A day's mix for wrk: four snapshot reads to one new time entry, each entry
-- at its own time with a fresh idempotency key, the requests taking the
-- workspaces in turn. load.sh passes "token project" pairs in the environment.
local workspaces = {}
do
  local words = {}
  for word in string.gmatch(os.getenv("KES_LOAD_WORKSPACE_LIST") or "", "%S+") do words[#words + 1] = word end
  for i = 1, #words - 1, 2 do workspaces[#workspaces + 1] = { token = words[i], project = words[i + 1] } end
end
-- Several wrk runs at once (one per server) each get their own number.
local run = tonumber(os.getenv("KES_LOAD_RUN") or "1")
local counter = 0
local threads_made = 0

-- Globals: setup sets each thread's own thread_id, which keeps its keys apart.
thread_id = 0

setup = function(thread)
  thread:set("thread_id", threads_made)
  threads_made = threads_made + 1
end

request = function()
  counter = counter + 1
  local workspace = workspaces[(counter + thread_id) % #workspaces + 1]
  local project = workspace.project
  local headers = { ["Authorization"] = "Bearer " .. workspace.token }
  if counter % 5 ~= 0 then
    return wrk.format("GET", "/api/v1/snapshot?from=2026-12-01&to=2027-01-01", headers)
  end
  local start = 1700000000 - ((run - 1) * 100000000) + (thread_id * 10000000) + counter * 60
  headers["Content-Type"] = "application/json"
  headers["Idempotency-Key"] = "load-" .. run .. "-" .. thread_id .. "-" .. counter
  local body = string.format(
    '{"projectId":"%s","description":"Load","startedAt":"%s","endedAt":"%s","acknowledgeOverlap":true}',
    project, os.date("!%Y-%m-%dT%H:%M:%SZ", start), os.date("!%Y-%m-%dT%H:%M:%SZ", start + 30))
  return wrk.format("POST", "/api/v1/entries", headers, body)
end
