import { apiPost } from "../api-client";
import { NETWORK_MESSAGE, RequestError } from "../request-error";
import type { TimerAction, TimerReply } from "../schemas";

// The schemas load after the first screen (zod is a large share of the
// script); the timer views start fetching them as soon as they mount.
let schemas: Promise<typeof import("../schemas")> | undefined;
export function preloadTimerSchema(): Promise<typeof import("../schemas")> {
  schemas ??= import("../schemas");
  return schemas;
}

/** Sends a timer action; a reply that is not a timer record fails the change. */
export async function changeTimer(body: TimerAction, key: string): Promise<TimerReply> {
  const reply = await apiPost("/api/v1/timer", body, key);
  const { timerReplySchema } = await preloadTimerSchema().catch(() => {
    schemas = undefined;
    throw new RequestError("NETWORK", NETWORK_MESSAGE);
  });
  const parsed = timerReplySchema.safeParse(reply);
  if (!parsed.success) {
    throw new RequestError("INVALID_REPLY", "The workspace sent an unexpected timer reply.");
  }
  return parsed.data;
}

/** Stops the timer at the moment the user says the work ended. */
export function correctTimer(timer: { id: string; version: number }, endedAt: Date, key: string): Promise<unknown> {
  return apiPost(
    `/api/v1/timer/${encodeURIComponent(timer.id)}/correct`,
    { endedAt: endedAt.toISOString(), version: timer.version },
    key,
  );
}
