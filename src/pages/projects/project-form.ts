// The project dialog's fields as typed, and the body they become.
import { parseDollars } from "../../lib/format";
import type { BillingModel } from "../../lib/schemas/common";
import { projectSchema } from "../../lib/schemas/requests";

export const BILLING_MODEL_OPTIONS: readonly { value: BillingModel; label: string }[] = [
  { value: "hourly", label: "Hourly · confirmed time × rate" },
  { value: "fixed", label: "Fixed price · one agreed project fee" },
  { value: "prepaid", label: "Prepaid hours · project-specific buckets" },
  { value: "support", label: "Recurring support · a fixed period fee" },
];

/** Fixed-price and support projects are sold for a fee; the others by the hour. */
export function takesFee(model: BillingModel): boolean {
  return model === "fixed" || model === "support";
}

export interface ProjectForm {
  name: string;
  clientId: string;
  description: string;
  model: BillingModel;
  /** The agreed fee or the hourly rate in dollars, by the model. */
  amount: string;
  estimateHours: string;
}

export const FEE_MESSAGE = "Enter the agreed fee.";
export const ESTIMATE_MESSAGE = "Enter an estimate of at least 0.25 hours, or leave it empty.";
export const CLIENT_MESSAGE = "Choose a client.";

/** Builds the POST body; throws with the message to show when a field is not usable. */
export function projectBody(form: ProjectForm) {
  const amount = form.amount.trim();
  if (!form.clientId) throw new Error(CLIENT_MESSAGE);
  let rate: number | null = null;
  let fee = 0;
  if (takesFee(form.model)) {
    if (amount === "") throw new Error(FEE_MESSAGE);
    fee = parseDollars(amount);
  } else if (amount !== "") {
    rate = parseDollars(amount);
  }
  let estimateSeconds: number | null = null;
  if (form.estimateHours.trim() !== "") {
    const hours = Number(form.estimateHours);
    if (!Number.isFinite(hours) || hours < 0.25) throw new Error(ESTIMATE_MESSAGE);
    estimateSeconds = Math.round(hours * 3600);
  }
  return projectSchema.parse({
    clientId: form.clientId,
    name: form.name,
    description: form.description,
    model: form.model,
    rate,
    fee,
    estimateSeconds,
  });
}
