/** Writes moments as the device shows them: "Mar 2, 9:00 AM". */
export type MomentText = (moment: string | number | Date) => string;

/** One formatter for a whole list: building one per moment costs a thousand cards dearly. */
export function momentText(timeZone: string): MomentText {
  const format = new Intl.DateTimeFormat("en-US", {
    timeZone,
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
  return (moment) => format.format(new Date(moment));
}
