// Which entries can be split, and where they may be cut.

export interface SplittableEntry {
  actual_seconds: number;
  invoice_id: string | null;
  reviewed: boolean;
  covered_seconds: number;
}

/** Whole minutes the first part may keep: 1 up to the entry's whole minutes less one. */
export function splitMinuteChoices(actualSeconds: number): number[] {
  const wholeMinutes = Math.floor(Math.max(0, actualSeconds) / 60);
  return Array.from({ length: Math.max(0, wholeMinutes - 1) }, (_, index) => index + 1);
}

/**
 * An entry can be split when it is not invoiced, is reviewed, holds no prepaid
 * coverage, and is long enough to leave a whole minute on each side.
 */
export function canSplit(entry: SplittableEntry): boolean {
  return (
    entry.invoice_id === null &&
    entry.reviewed &&
    entry.covered_seconds === 0 &&
    splitMinuteChoices(entry.actual_seconds).length > 0
  );
}
