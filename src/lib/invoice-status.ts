export interface InvoiceStates {
  issuance_state: string;
  approval_state: string;
  collection_state: string;
  due_at: string | null;
}

/** Whether the total was collected; "needs_refund" holds more than it. */
export function isSettled(collectionState: string): boolean {
  return collectionState === "paid" || collectionState === "needs_refund";
}

/** The one word a badge shows for an invoice's three states. */
export function invoiceDisplayStatus(invoice: InvoiceStates, now: Date = new Date()): string {
  if (invoice.issuance_state === "void") return "void";
  if (invoice.collection_state !== "unpaid") return invoice.collection_state;
  switch (invoice.issuance_state) {
    case "issued":
      return invoice.due_at !== null && Date.parse(invoice.due_at) < now.getTime() ? "overdue" : "unpaid";
    case "local":
      return invoice.approval_state;
    case "queued":
      return "queued";
    default:
      return "unpaid";
  }
}
