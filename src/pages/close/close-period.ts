// Figures of Friday Close: its period, the saved close of that period, and
// the period's work sorted by what it needs.
import { formatHours } from "../../lib/format";
import { periodRange, type PeriodRange } from "../../lib/period";
import type { CloseRecord, EntryRecord } from "../../lib/schemas/workspace";

/**
 * The whole current month in `timeZone`: [first day, first day of the next
 * month). It stays the same every day of the month, so a close started on one
 * day is found again on the next.
 */
export function closePeriod(timeZone: string, now: Date = new Date()): PeriodRange {
  const { from } = periodRange("month", timeZone, 1, now);
  const [year, month] = from.split("-").map(Number);
  const next = new Date(Date.UTC(year!, month!, 1, 12));
  return { from, to: next.toISOString().slice(0, 10) };
}

export function savedClose(closes: readonly CloseRecord[], period: PeriodRange): CloseRecord | undefined {
  return closes.find((close) => close.starts_on.startsWith(period.from) && close.ends_on.startsWith(period.to));
}

export const STEP_COUNT = 4;

export function stepLabel(step: number): string {
  return `STEP ${Math.min(Math.max(step, 0), STEP_COUNT - 1) + 1} OF ${STEP_COUNT}`;
}

export function entriesInPeriod<T extends Pick<EntryRecord, "started_at">>(entries: readonly T[], period: PeriodRange): T[] {
  return entries.filter((entry) => {
    const day = entry.started_at.slice(0, 10);
    return day >= period.from && day < period.to;
  });
}

type ReviewFields = Pick<EntryRecord, "invoice_id" | "reviewed" | "description" | "overlap">;

export function needsReview(entry: ReviewFields): boolean {
  return entry.invoice_id === null && (!entry.reviewed || entry.description.trim() === "" || entry.overlap);
}

export const TREATMENT_ORDER = ["hourly", "fixed", "prepaid", "support", "nonbillable"] as const;

/** Seconds of actual time per treatment, in the order the step lists them. */
export function secondsByTreatment(entries: readonly Pick<EntryRecord, "treatment" | "actual_seconds">[]) {
  return TREATMENT_ORDER.map((treatment) => ({
    treatment,
    seconds: entries.filter((entry) => entry.treatment === treatment).reduce((sum, entry) => sum + entry.actual_seconds, 0),
  }));
}

export function uncoveredSeconds(entry: Pick<EntryRecord, "actual_seconds" | "covered_seconds">): number {
  return Math.max(0, entry.actual_seconds - entry.covered_seconds);
}

/** Uncovered time as the overage row says it: minutes below a tenth of an hour, where hours would read "0.0h". */
export function uncoveredLabel(seconds: number): string {
  if (seconds >= 360) return formatHours(seconds);
  return seconds < 60 ? "under a minute" : `${Math.round(seconds / 60)} min`;
}
