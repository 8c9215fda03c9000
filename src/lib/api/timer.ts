import { apiPost } from "../api-client";
import type { TimerAction } from "../schemas/requests";
import { timerReply, type TimerReply } from "../schemas/workspace";

/** Sends a timer action; a reply that is not a timer record fails the change. */
export function changeTimer(body: TimerAction, key: string): Promise<TimerReply> {
  return apiPost("/api/v1/timer", timerReply, body, key);
}

/** Stops the timer at the moment the user says the work ended. */
export function correctTimer(timer: { id: string; version: number }, endedAt: Date, key: string): Promise<TimerReply> {
  return apiPost(
    `/api/v1/timer/${encodeURIComponent(timer.id)}/correct`,
    timerReply,
    { endedAt: endedAt.toISOString(), version: timer.version },
    key,
  );
}
