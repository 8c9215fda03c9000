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

/**
 * "Review & approve" is offered while something is left to approve: a local
 * draft, or an issued invoice whose only approval, a charge, has the client's consent.
 */
export function offersApproval({ invoice, profile }: Pick<InvoiceDetail, "invoice" | "profile">): boolean {
  if (isSettled(invoice.collection_state)) return false;
  if (invoice.issuance_state === "local") return true;
  return invoice.issuance_state === "issued" && profile?.consent === true;
}
