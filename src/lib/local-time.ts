// Date and time fields read and write the device's own zone: what the user
// types into a date, time or datetime-local input names a moment here.

const pad = (n: number) => String(n).padStart(2, "0");

/** "2026-03-02" and "17:30" (or "17:30:15") as a moment on this device; null when either is not a real value. */
export function parseLocalDateAndTime(date: string, time: string): Date | null {
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const clock = /^(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(time);
  if (!day || !clock) return null;
  const [year, month, dayOfMonth] = [Number(day[1]), Number(day[2]), Number(day[3])];
  const [hour, minute, second] = [Number(clock[1]), Number(clock[2]), Number(clock[3] ?? 0)];
  if (hour > 23 || minute > 59 || second > 59) return null;
  const moment = new Date(year, month - 1, dayOfMonth, hour, minute, second);
  // Reject dates the calendar does not have (31 February rolls into March).
  if (moment.getFullYear() !== year || moment.getMonth() !== month - 1 || moment.getDate() !== dayOfMonth) return null;
  return moment;
}

/** A datetime-local value ("2026-03-02T17:30", seconds optional) as a moment on this device. */
export function parseLocalDateTime(value: string): Date | null {
  const [date = "", time = "", extra] = value.split("T");
  return extra === undefined ? parseLocalDateAndTime(date, time) : null;
}

export function localDateInput(moment: Date): string {
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

export function localTimeInput(moment: Date, withSeconds = false): string {
  const minutes = `${pad(moment.getHours())}:${pad(moment.getMinutes())}`;
  return withSeconds ? `${minutes}:${pad(moment.getSeconds())}` : minutes;
}

/** The value a datetime-local input shows for `moment`, to the minute or to the second. */
export function localDateTimeInput(moment: Date, withSeconds = false): string {
  return `${localDateInput(moment)}T${localTimeInput(moment, withSeconds)}`;
}
