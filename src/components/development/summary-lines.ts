// The two lines of the development summary panel.
import type { LocalDevelopment } from "../../lib/schemas/tracking";
import { isOpen } from "../../lib/schemas/tracking";
import { formatHours, formatMoney } from "../../lib/format";
import { zonedDate } from "../../lib/zoned-date";
import { plural } from "../../lib/plural";

export const BROWSER_LINE = "Connect repositories in the desktop app; review synchronized sessions here.";
export const NO_ACTIVE_SESSION = "No active development session.";

/** Desktop: what the tracker is observing right now. */
export function activityLine(local: LocalDevelopment | undefined): string {
  if (!local) return NO_ACTIVE_SESSION;
  const names = new Map(local.repositories.map((repository) => [repository.id, repository.name]));
  const open = local.sessions.filter(isOpen);
  if (open.length === 0) return NO_ACTIVE_SESSION;
  return open
    .map(
      (session) =>
        `${names.get(session.repositoryId) ?? "Repository"} · ${session.branch} · ${session.state} · ${formatHours(session.inferredSeconds)} estimated`,
    )
    .join("; ");
}

export interface DailyMetric {
  date: string;
  billable: number;
  nonbillable: number;
}

export interface ValuedEntry {
  started_at: string;
  treatment: string;
  billed_seconds: number;
  rate: number;
}

export interface TodayInput {
  pendingSuggestions: number;
  daily: readonly DailyMetric[];
  entries: readonly ValuedEntry[];
  timeZone: string;
  now: Date;
}

export function todayLine({ pendingSuggestions, daily, entries, timeZone, now }: TodayInput): string {
  const today = zonedDate(now, timeZone);
  const row = daily.find((day) => day.date === today);
  const billable = row?.billable ?? 0;
  const nonbillable = row?.nonbillable ?? 0;
  // Each entry is rounded on its own, as it will be billed.
  const value = entries
    .filter((entry) => entry.treatment === "hourly" && zonedDate(entry.started_at, timeZone) === today)
    .reduce((sum, entry) => sum + Math.round((entry.billed_seconds * entry.rate) / 3600), 0);
  return (
    `${plural(pendingSuggestions, "session suggestion")} to review · Today: ${formatHours(billable + nonbillable)} tracked · ` +
    `${formatHours(billable)} billable · ${formatHours(nonbillable)} nonbillable · ` +
    `${formatMoney(value)} hourly entry value (start dates)`
  );
}
