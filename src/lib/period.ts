export type PeriodKind = "week" | "month";
export interface PeriodRange {
  from: string;
  to: string;
}

const DAY_MS = 86_400_000;

function calendarDate(now: Date, timeZone: string): { year: number; month: number; day: number } {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone,
    year: "numeric",
    month: "numeric",
    day: "numeric",
  }).formatToParts(now);
  const part = (type: string) => Number(parts.find((p) => p.type === type)?.value);
  return { year: part("year"), month: part("month"), day: part("day") };
}

function isoDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/**
 * The report period containing today in `timeZone`: [from, to) as calendar
 * dates, with `to` the day after today. Days are counted at noon UTC so no
 * zone offset or DST change can move a date.
 */
export function periodRange(kind: PeriodKind, timeZone: string, weekStart: number, now: Date = new Date()): PeriodRange {
  const { year, month, day } = calendarDate(now, timeZone);
  const today = Date.UTC(year, month - 1, day, 12);
  const weekday = new Date(today).getUTCDay();
  const daysIntoWeek = (((weekday - weekStart) % 7) + 7) % 7;
  const start = kind === "week" ? today - daysIntoWeek * DAY_MS : Date.UTC(year, month - 1, 1, 12);
  return { from: isoDate(start), to: isoDate(today + DAY_MS) };
}
