import { formatShortDate, formatTime } from "../../lib/format";

/** A moment as the device shows it: short date and time of day in `timeZone`. */
export function formatLocal(moment: string | number | Date, timeZone: string): string {
  return `${formatShortDate(moment, timeZone)}, ${formatTime(moment, timeZone)}`;
}
