import type { Timer } from "../../lib/schemas/workspace";

/** What a screen reader hears when the timer starts, pauses, resumes, switches or stops. */
export function timerAnnouncement(timer: Pick<Timer, "state" | "project_name"> | null): string {
  if (!timer) return "Timer stopped";
  return timer.state === "running" ? `Timer running on ${timer.project_name}` : `Timer paused on ${timer.project_name}`;
}

/**
 * A polite live region holding the timer's state, so a change is read out
 * wherever it came from (this window, the other one, a refresh) while the
 * ticking clock itself is never announced.
 */
export function TimerAnnouncer({ timer }: { timer: Timer | null }) {
  return (
    <p className="sr-only" role="status">
      {timerAnnouncement(timer)}
    </p>
  );
}
