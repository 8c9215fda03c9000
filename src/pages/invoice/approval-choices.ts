// Which approvals an invoice allows: issuing only a local draft, charging only
// a card its client has consented to.
import type { ApprovalAction } from "../../lib/api/invoice-payments";
import { isSettled } from "../../lib/invoice-status";
import type { InvoiceDetail } from "../../lib/schemas/invoices";

export interface ApprovalChoice {
  action: ApprovalAction;
  allowed: boolean;
}

export function approvalChoices({ invoice, profile }: Pick<InvoiceDetail, "invoice" | "profile">): ApprovalChoice[] {
  return [
    { action: "send", allowed: invoice.issuance_state === "local" },
    { action: "charge", allowed: profile?.consent === true },
  ];
}

/** The action the dialog starts on: issuing a draft, else charging. */
export function preselectedAction(invoice: { issuance_state: string }): ApprovalAction {
  return invoice.issuance_state === "local" ? "send" : "charge";
}

/** "Review & approve" is offered unless nothing is left to approve. */
export function offersApproval(invoice: { issuance_state: string; collection_state: string }): boolean {
  return !isSettled(invoice.collection_state) && invoice.issuance_state !== "void" && invoice.issuance_state !== "queued";
}
