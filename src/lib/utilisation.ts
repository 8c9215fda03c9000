// The server computes utilisation as a fraction (or null before any time is
// tracked); the screens show it as a whole percent.

export function wholePercent(fraction: number): string {
  return `${Math.round(fraction * 100)}%`;
}

/** Today's line under the period's hours. */
export function utilisationLine(utilisation: number | null): string {
  return utilisation === null ? "No time yet" : `${wholePercent(utilisation)} billable`;
}

/** A percentage tile or figure that shows a dash until there is something to divide. */
export function percentOrDash(fraction: number | null): string {
  return fraction === null ? "—" : wholePercent(fraction);
}
