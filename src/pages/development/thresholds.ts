// The session thresholds are stored in seconds and edited in minutes.

export interface Thresholds {
  idleSeconds: number;
  mergeSeconds: number;
  minimumSeconds: number;
}

export interface ThresholdMinutes {
  idle: string;
  merge: string;
  minimum: string;
}

/** The tracker's own refusal, reused for input that is not a number at all. */
export const THRESHOLDS_MESSAGE = "Use idle 1–120 minutes, merge 30 seconds–idle, minimum 0–60 minutes.";

/** A stored setting as the minutes field shows it. */
export function minutesOf(seconds: number): string {
  return String(seconds / 60);
}

/** Typed minutes as whole seconds (the tracker stores no fractions); null when not a number. */
export function secondsOf(minutes: string): number | null {
  const text = minutes.trim();
  if (text === "") return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.round(value * 60);
}

export function thresholdMinutes(settings: Thresholds): ThresholdMinutes {
  return {
    idle: minutesOf(settings.idleSeconds),
    merge: minutesOf(settings.mergeSeconds),
    minimum: minutesOf(settings.minimumSeconds),
  };
}

/** The settings to send, or the refusal message; ranges are the tracker's to check. */
export function thresholdsFromMinutes(input: ThresholdMinutes): Thresholds | string {
  const idleSeconds = secondsOf(input.idle);
  const mergeSeconds = secondsOf(input.merge);
  const minimumSeconds = secondsOf(input.minimum);
  if (idleSeconds === null || mergeSeconds === null || minimumSeconds === null) return THRESHOLDS_MESSAGE;
  return { idleSeconds, mergeSeconds, minimumSeconds };
}
