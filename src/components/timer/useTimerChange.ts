import { useEffect, useState } from "react";
import { changeTimer, preloadTimerSchema } from "../../lib/api/timer";
import { requestKeyHolder } from "../../lib/idempotency";
import { queryKeys } from "../../lib/query-client";
import type { TimerAction } from "../../lib/schemas";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";

export function useTimerChange() {
  const [keys] = useState(requestKeyHolder);
  useEffect(() => {
    preloadTimerSchema().catch(() => undefined);
  }, []);
  return useWorkspaceMutation({
    send: (body: TimerAction, key) => changeTimer(body, key),
    keys,
    // Only the snapshots carry the timer; other reads are unaffected.
    invalidates: [queryKeys.workspaceAll],
  });
}
