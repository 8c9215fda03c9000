/** The first word of the user's name, or "there" when the name is blank. */
export function firstName(name: string): string {
  return name.trim().split(/\s+/)[0] || "there";
}

/** Today's title by the device's hour: morning until noon, afternoon from noon on. */
export function greeting(name: string, deviceHour: number): string {
  const part = deviceHour < 12 ? "morning" : "afternoon";
  return `Good ${part}, ${firstName(name)}.`;
}
