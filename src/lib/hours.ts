export const HOURS_MESSAGE = "Enter a number of hours.";

/** Hours typed in a form ("1.5", "-0.25") as whole seconds, rounded to the nearest. */
export function hoursToSeconds(text: string): number {
  const trimmed = text.trim();
  const hours = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(hours)) throw new Error(HOURS_MESSAGE);
  // Math.round leans towards +∞ on halves; negatives round by magnitude instead.
  return Math.sign(hours) * Math.round(Math.abs(hours) * 3600);
}
