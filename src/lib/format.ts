// Display helpers shared by every screen. Money is integer cents of US dollars;
// durations are seconds.

export const DEFAULT_TIME_ZONE = "America/Chicago";

const wholeDollars = new Intl.NumberFormat("en-US", {
  style: "currency",
  currency: "USD",
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
});
const exactDollars = new Intl.NumberFormat("en-US", {
  style: "currency",
  currency: "USD",
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

export function formatMoney(cents: number, withCents = false): string {
  return (withCents ? exactDollars : wholeDollars).format(cents / 100);
}

export function formatHours(seconds: number): string {
  return `${(seconds / 3600).toFixed(1)}h`;
}

export function formatClock(seconds: number): string {
  const total = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  return [hours, minutes, secs].map((part) => String(part).padStart(2, "0")).join(":");
}

const DOLLARS = /^(\d+)(?:\.(\d{1,2}))?$/;
export const DOLLARS_MESSAGE = "Enter a dollar amount with up to two decimal places.";

/** Parses "150", "12.5" or "0.07" into cents; anything else throws with the form's message. */
export function parseDollars(text: string): number {
  const match = DOLLARS.exec(text);
  if (!match) throw new Error(DOLLARS_MESSAGE);
  const whole = Number(match[1]);
  const fraction = Number((match[2] ?? "").padEnd(2, "0"));
  const cents = whole * 100 + fraction;
  if (!Number.isSafeInteger(cents)) throw new Error(DOLLARS_MESSAGE);
  return cents;
}

export function initials(name: string): string {
  return name
    .split(" ")
    .filter((word) => word.length > 0)
    .map((word) => Array.from(word)[0] ?? "")
    .join("")
    .slice(0, 2);
}

type DateInput = string | number | Date;

// A bare calendar date is read at noon UTC so that it names the same day in
// every zone the workspace may use.
function toDate(value: DateInput): Date {
  if (typeof value === "string" && /^\d{4}-\d{2}-\d{2}$/.test(value)) {
    return new Date(`${value}T12:00:00Z`);
  }
  return value instanceof Date ? value : new Date(value);
}

const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(zone: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${zone}|${JSON.stringify(options)}`;
  let found = formatters.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat("en-US", { ...options, timeZone: zone });
    formatters.set(key, found);
  }
  return found;
}

export function formatShortDate(value: DateInput, zone: string = DEFAULT_TIME_ZONE): string {
  return formatter(zone, { month: "short", day: "numeric" }).format(toDate(value));
}

export function formatLongDate(value: DateInput, zone: string = DEFAULT_TIME_ZONE): string {
  return formatter(zone, { weekday: "long", month: "long", day: "numeric" }).format(toDate(value));
}

export function formatTime(value: DateInput, zone: string = DEFAULT_TIME_ZONE): string {
  return formatter(zone, { hour: "numeric", minute: "2-digit" }).format(toDate(value));
}

/** Whether the platform's date formatter accepts `zone` as an IANA time zone. */
export function isValidTimeZone(zone: string): boolean {
  if (zone.trim() === "") return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

export function deviceTimeZone(): string {
  return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
}
