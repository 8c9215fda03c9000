import { billingModelLabels, statusLabel } from "../../lib/labels";

export interface StatusEntry {
  invoice_id: string | null;
  reviewed: boolean;
  treatment: string;
}

export type EntryStatus = { kind: "review" } | { kind: "label"; label: string };

/** What an entry row says about where the entry stands. */
export function entryStatus(entry: StatusEntry): EntryStatus {
  if (entry.invoice_id !== null) return { kind: "label", label: "Allocated" };
  if (!entry.reviewed) return { kind: "review" };
  if (entry.treatment === "hourly") return { kind: "label", label: "Billable" };
  return { kind: "label", label: billingModelLabels[entry.treatment] ?? statusLabel(entry.treatment) };
}
