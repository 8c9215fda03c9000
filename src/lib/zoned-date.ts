const formats = new Map<string, Intl.DateTimeFormat>();

/** The calendar date ("YYYY-MM-DD") of `moment` in the IANA zone `zone`. */
export function zonedDate(moment: string | Date, zone: string): string {
  let format = formats.get(zone);
  if (!format) {
    // Canadian English writes dates year-month-day.
    format = new Intl.DateTimeFormat("en-CA", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit" });
    formats.set(zone, format);
  }
  return format.format(typeof moment === "string" ? new Date(moment) : moment);
}
