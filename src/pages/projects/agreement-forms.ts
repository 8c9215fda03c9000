// The bucket and schedule dialogs' forms and the bodies they send.
import type { NewAgreement, NewBucket } from "../../lib/api/billing";
import { parseDollars } from "../../lib/format";
import { hoursToSeconds } from "../../lib/hours";

export interface BucketForm {
  name: string;
  hours: string;
  price: string;
  expiry: string;
}

/** An expiry date means the end of that day on this device. */
export function endOfLocalDay(date: string): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(year!, month! - 1, day!, 23, 59, 59).toISOString();
}

export function bucketBody(projectId: string, form: BucketForm): NewBucket {
  return {
    projectId,
    name: form.name.trim(),
    seconds: hoursToSeconds(form.hours),
    price: parseDollars(form.price.trim()),
    expiresAt: form.expiry === "" ? null : endOfLocalDay(form.expiry),
  };
}

export interface ScheduleForm {
  frequency: "monthly" | "weekly";
  anchor: string;
  price: string;
}

export function scheduleBody(projectId: string, form: ScheduleForm, timezone: string): NewAgreement {
  return { projectId, fee: parseDollars(form.price.trim()), frequency: form.frequency, anchor: form.anchor, timezone };
}
