const formats = new Map<string, Intl.DateTimeFormat>();

/** The calendar date ("YYYY-MM-DD") of `moment` in the IANA zone `zone`. */
export function zonedDate(moment: string | Date, zone: string): string {
  let format = formats.get(zone);
  if (!format) {
    format = new Intl.DateTimeFormat("en-US", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit" });
    formats.set(zone, format);
  }
  // Assembled from the parts: locales order and separate them differently
  // depending on the engine's locale data (WebKitGTK writes en-CA as 12/15/2026).
  const parts = format.formatToParts(typeof moment === "string" ? new Date(moment) : moment);
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? "";
  return `${part("year")}-${part("month")}-${part("day")}`;
}
