import type { QueryClient } from "@tanstack/react-query";
import { apiPost } from "../api-client";
import { NETWORK_MESSAGE, RequestError } from "../request-error";
import { queryKeys } from "../query-client";
import type { TimerAction, TimerReply } from "../schemas";

// The schemas load after the first screen (zod is a large share of the
// script); the timer views start fetching them as soon as they mount.
let schemas: Promise<typeof import("../schemas")> | undefined;
export function preloadTimerSchema(): Promise<typeof import("../schemas")> {
  schemas ??= import("../schemas");
  return schemas;
}

/** Sends a timer action; a reply that is not a timer record fails the change. */
export async function changeTimer(body: TimerAction, queryClient: QueryClient): Promise<TimerReply> {
  const reply = await apiPost("/api/v1/timer", body);
  const { timerReplySchema } = await preloadTimerSchema().catch(() => {
    schemas = undefined;
    throw new RequestError("NETWORK", NETWORK_MESSAGE);
  });
  const parsed = timerReplySchema.safeParse(reply);
  if (!parsed.success) {
    throw new RequestError("INVALID_REPLY", "The workspace sent an unexpected timer reply.");
  }
  // Only the snapshots carry the timer; other caches are unaffected.
  await queryClient.invalidateQueries({ queryKey: queryKeys.workspaceAll });
  return parsed.data;
}

/** Stops the timer at the moment the user says the work ended. */
export async function correctTimer(
  timer: { id: string; version: number },
  endedAt: Date,
  queryClient: QueryClient,
): Promise<unknown> {
  const reply = await apiPost(`/api/v1/timer/${encodeURIComponent(timer.id)}/correct`, {
    endedAt: endedAt.toISOString(),
    version: timer.version,
  });
  await queryClient.invalidateQueries();
  return reply;
}
