// The figures behind the week chart: which days it shows, how tall its scale
// is and how each day is labelled. Calendar dates are stepped at noon UTC, so
// no zone offset or daylight-saving change can skip or repeat a day.
import { formatHours, formatShortDate } from "../../lib/format";

export interface DailyTime {
  date: string;
  billable: number;
  nonbillable: number;
}

export interface ChartDay extends DailyTime {
  total: number;
  /** Under the bar: a weekday letter, or for longer periods every fifth day of the month. */
  label: string;
  tooltip: string;
  isToday: boolean;
}

/** A short day's bars still read as short: the scale never drops below a working day. */
export const MIN_SCALE_SECONDS = 8 * 3600;

const DAY_MS = 86_400_000;
// A month is the longest period the screens ask for; this only bounds bad input.
const MAX_DAYS = 366;

const noonUtc = (date: string) => Date.parse(`${date}T12:00:00Z`);
const dateKey = (ms: number) => new Date(ms).toISOString().slice(0, 10);

/** How many days the chart spans from `from` up to the exclusive `to`; at least one. */
export function dayCount(from: string, to: string): number {
  const days = Math.round((noonUtc(to) - noonUtc(from)) / DAY_MS);
  return Number.isFinite(days) ? Math.min(MAX_DAYS, Math.max(1, days)) : 1;
}

const weekday = new Intl.DateTimeFormat("en-US", { weekday: "short", timeZone: "UTC" });

export function dayLabel(date: string, days: number): string {
  if (days > 7) {
    const dayOfMonth = Number(date.slice(8, 10));
    return dayOfMonth % 5 === 0 ? String(dayOfMonth) : "·";
  }
  return weekday.format(noonUtc(date)).charAt(0);
}

/** The chart's days with their times; a day without a row counts zero. */
export function chartDays(from: string, to: string, daily: readonly DailyTime[], today: string): ChartDay[] {
  const byDate = new Map(daily.map((row) => [row.date, row]));
  const days = dayCount(from, to);
  const start = noonUtc(from);
  return Array.from({ length: days }, (_, index) => {
    const date = dateKey(start + index * DAY_MS);
    const row = byDate.get(date);
    const billable = row?.billable ?? 0;
    const nonbillable = row?.nonbillable ?? 0;
    const total = billable + nonbillable;
    return {
      date,
      billable,
      nonbillable,
      total,
      label: dayLabel(date, days),
      tooltip: `${formatShortDate(date, "UTC")}: ${formatHours(total)}`,
      isToday: date === today,
    };
  });
}

export function chartScale(days: readonly Pick<ChartDay, "total">[]): number {
  return Math.max(MIN_SCALE_SECONDS, ...days.map((day) => day.total));
}

/** Hours without a trailing ".0": 8h, 4.5h. */
function axisHours(seconds: number): string {
  return `${Number((seconds / 3600).toFixed(1))}h`;
}

/** Top, middle and bottom of the axis. */
export function axisLabels(scale: number): [string, string, string] {
  return [axisHours(scale), axisHours(scale / 2), "0h"];
}
