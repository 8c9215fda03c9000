// The project dialog's fields as typed, and the body they become.
import { parseDollars } from "../../lib/format";
import type { BillingModel } from "../../lib/schemas/common";
import { projectEditSchema, projectSchema } from "../../lib/schemas/requests";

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

/** The rate or fee and the estimate as sent; throws with the message to show. */
function projectTerms(form: ProjectForm) {
  const amount = form.amount.trim();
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
  return { rate, fee, estimateSeconds };
}

/** Builds the POST body; throws with the message to show when a field is not usable. */
export function projectBody(form: ProjectForm) {
  if (!form.clientId) throw new Error(CLIENT_MESSAGE);
  return projectSchema.parse({
    clientId: form.clientId,
    name: form.name,
    description: form.description,
    model: form.model,
    ...projectTerms(form),
  });
}

/** The project's fields as the dialog starts them when editing. */
export function projectFormOf(project: {
  name: string;
  client_id: string;
  description: string;
  model: BillingModel;
  rate: number | null;
  fee: number;
  estimate_seconds: number | null;
}): ProjectForm {
  const amount = takesFee(project.model) ? project.fee : project.rate;
  return {
    name: project.name,
    clientId: project.client_id,
    description: project.description,
    model: project.model,
    amount: amount === null ? "" : (amount / 100).toFixed(2),
    estimateHours: project.estimate_seconds === null ? "" : String(project.estimate_seconds / 3600),
  };
}

/**
 * The PATCH body of an edit. The model and fee go only when the terms may still
 * change (no work yet): once work exists the server keeps them as they are.
 */
export function projectEditBody(form: ProjectForm, termsOpen: boolean) {
  const terms = projectTerms(form);
  return projectEditSchema.parse({
    name: form.name,
    description: form.description,
    rate: terms.rate,
    estimateSeconds: terms.estimateSeconds,
    ...(termsOpen ? { model: form.model, fee: terms.fee } : {}),
  });
}

/** Work the billing model was already applied to, as far as the snapshot shows it. */
export function projectHasWork(
  projectId: string,
  records: {
    entries: readonly { project_id: string }[];
    buckets: readonly { project_id: string }[];
    milestones: readonly { project_id: string; invoice_id: string | null }[];
    timer: { project_id: string } | null;
  },
): boolean {
  const mine = (record: { project_id: string }) => record.project_id === projectId;
  return (
    records.entries.some(mine) ||
    records.buckets.some(mine) ||
    records.milestones.some((milestone) => mine(milestone) && milestone.invoice_id !== null) ||
    (records.timer !== null && mine(records.timer))
  );
}
