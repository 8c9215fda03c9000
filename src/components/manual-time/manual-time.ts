// The manual-time form's plain parts: its draft in session storage, its
// defaults, and the interval its two modes describe. Every field is kept as
// the text the user typed, so a draft restores exactly what was on screen.
import { MANUAL_TIME_DRAFT_KEY } from "../../lib/session";
import { newIdempotencyKey } from "../../lib/idempotency";
import { localDateInput, localDateTimeInput, localTimeInput, parseLocalDateAndTime, parseLocalDateTime } from "../../lib/local-time";

export type ManualTimeMode = "duration" | "range";

export interface ManualTimeFields {
  project: string;
  description: string;
  mode: ManualTimeMode;
  hours: string;
  minutes: string;
  date: string;
  time: string;
  start: string;
  end: string;
  billable: string;
}

export interface ManualTimeDraft extends Partial<ManualTimeFields> {
  /** The idempotency key of the entry being entered. */
  key?: string;
}

const FIELD_NAMES = ["project", "description", "mode", "hours", "minutes", "date", "time", "start", "end", "billable", "key"] as const;

/** The stored draft; anything unreadable counts as no draft. */
export function readDraft(storage: Storage): ManualTimeDraft {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(MANUAL_TIME_DRAFT_KEY) ?? "{}");
  } catch {
    return {};
  }
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return {};
  const draft: Record<string, string> = {};
  for (const name of FIELD_NAMES) {
    const value = (stored as Record<string, unknown>)[name];
    if (typeof value === "string") draft[name] = value;
  }
  if (draft.mode !== undefined && draft.mode !== "duration" && draft.mode !== "range") delete draft.mode;
  return draft as ManualTimeDraft;
}

export function writeDraft(storage: Storage, draft: ManualTimeDraft): void {
  storage.setItem(MANUAL_TIME_DRAFT_KEY, JSON.stringify(draft));
}

export function clearDraft(storage: Storage): void {
  storage.removeItem(MANUAL_TIME_DRAFT_KEY);
}

/** A fresh form at `now` (device time): one hour finishing now, or now to now. */
export function defaultFields(now: Date): ManualTimeFields {
  const minute = new Date(now);
  minute.setSeconds(0, 0);
  return {
    project: "",
    description: "",
    mode: "duration",
    hours: "1",
    minutes: "0",
    date: localDateInput(minute),
    time: localTimeInput(minute),
    start: localDateTimeInput(minute),
    end: localDateTimeInput(minute),
    billable: "true",
  };
}

export type Interval = { startedAt: Date; endedAt: Date };
export type IntervalResult = { ok: true; interval: Interval } | { ok: false; message: string };

const fail = (message: string): IntervalResult => ({ ok: false, message });

export const MAX_HOURS = 168;

/** The worked interval the form describes, or the message that stops it from being sent. */
export function manualInterval(fields: ManualTimeFields): IntervalResult {
  if (fields.mode === "range") {
    const startedAt = parseLocalDateTime(fields.start);
    const endedAt = parseLocalDateTime(fields.end);
    if (!startedAt) return fail("Enter a valid start date and time.");
    if (!endedAt) return fail("Enter a valid finish date and time.");
    if (endedAt <= startedAt) return fail("The end must be after the start.");
    return { ok: true, interval: { startedAt, endedAt } };
  }
  const hours = Number(fields.hours.trim() || "0");
  const minutes = Number(fields.minutes.trim() || "0");
  if (!Number.isFinite(hours) || hours < 0 || hours > MAX_HOURS) return fail(`Enter hours from 0 to ${MAX_HOURS}.`);
  if (!Number.isInteger(minutes) || minutes < 0 || minutes > 59) return fail("Enter whole minutes from 0 to 59.");
  const endedAt = parseLocalDateAndTime(fields.date, fields.time);
  if (!endedAt) return fail("Enter a valid date and finishing time.");
  const seconds = Math.round(hours * 3600 + minutes * 60);
  if (seconds <= 0) return fail("Enter a duration of at least one second.");
  return { ok: true, interval: { startedAt: new Date(endedAt.getTime() - seconds * 1000), endedAt } };
}

/**
 * The manual entry's idempotency key lives in the draft, so a retry after a
 * lost reply, even from a reopened dialog, reaches the server with the same key.
 */
export function draftKeyHolder(storage: Storage) {
  return {
    current(): string {
      const draft = readDraft(storage);
      if (draft.key) return draft.key;
      const key = newIdempotencyKey();
      writeDraft(storage, { ...draft, key });
      return key;
    },
    renew(): void {
      const draft = readDraft(storage);
      if (draft.key) writeDraft(storage, { ...draft, key: newIdempotencyKey() });
    },
  };
}
