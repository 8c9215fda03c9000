import { useState } from "react";
import { changeTimer } from "../../lib/api/timer";
import { requestKeyHolder } from "../../lib/idempotency";
import { queryKeys } from "../../lib/query-client";
import type { TimerAction } from "../../lib/schemas/requests";
import { useWorkspaceMutation } from "../../lib/use-workspace-mutation";

export function useTimerChange() {
  // Start, pause and stop are separate actions from one set of controls.
  const [keys] = useState(requestKeyHolder);
  return useWorkspaceMutation({
    send: (body: TimerAction, key) => changeTimer(body, key),
    keys,
    // Only the snapshots carry the timer; other reads are unaffected.
    invalidates: [queryKeys.workspaceAll],
  });
}
