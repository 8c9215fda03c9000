import type { Timer } from "../../lib/schemas/workspace";

export const LONG_SESSION_SECONDS = 43_200;

type ElapsedTimer = Pick<Timer, "state" | "accumulated_seconds" | "segment_started_at">;

/**
 * Seconds to show for `timer` at `nowMs` (server-adjusted): the banked seconds,
 * plus the running segment's whole seconds, which never count below zero so a
 * segment that starts slightly in the future cannot take time away.
 */
export function elapsedSeconds(timer: ElapsedTimer | null | undefined, nowMs: number): number {
  if (!timer) return 0;
  let seconds = timer.accumulated_seconds;
  if (timer.state === "running" && timer.segment_started_at) {
    const start = Date.parse(timer.segment_started_at);
    if (Number.isFinite(start) && Number.isFinite(nowMs)) {
      seconds += Math.max(0, Math.floor((nowMs - start) / 1000));
    }
  }
  return seconds;
}

/** Past twelve hours (not at exactly twelve) the card asks to check the end time. */
export function isLongSession(seconds: number): boolean {
  return seconds > LONG_SESSION_SECONDS;
}
